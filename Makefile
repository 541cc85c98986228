# Entry points for users; CMake does the building in build/.
#   make demo   build and run the bundled example in build/demo/
#   make test   build and run every test

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: demo test clean

demo:
	@scripts/need-packages cmake g++ gnuplot-nox
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target queima
	rm -rf $(BUILD)/demo
	scripts/init-workdir $(BUILD)/demo
	cd $(BUILD)/demo && ../queima
	@echo
	@echo "Outputs of the example run: $(CURDIR)/$(BUILD)/demo/output/"
	@ls $(BUILD)/demo/output/

test:
	@scripts/need-packages cmake g++ libgtest-dev
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
