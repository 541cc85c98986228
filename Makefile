# Entry points for users; CMake does the building in build/.
#   make demo   build and run the bundled example in build/demo/
#   make test   build and run every test

BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

FUZZ_SECONDS ?= 60

.PHONY: demo test test-sanitize fuzz bench bench-studio validate mathcheck stability stability-v3 stability-forms windows windows-test propellants clean

demo:
	@scripts/need-packages cmake libcli11-dev g++ gnuplot-nox nlohmann-json3-dev libnlopt-cxx-dev
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target queima queima-eng queima-design queima-sweep queima-fit queima-studio
	rm -rf $(BUILD)/demo
	scripts/init-workdir $(BUILD)/demo
	cd $(BUILD)/demo && ../queima
	@echo
	@echo "Outputs of the example run: $(CURDIR)/$(BUILD)/demo/output/"
	@ls $(BUILD)/demo/output/

test:
	@scripts/need-packages cmake libcli11-dev g++ libgtest-dev libmpfr-dev libnlopt-cxx-dev nlohmann-json3-dev libexpat1-dev chromium nodejs npm
	@# The browser test's driver, playwright-core, from the lockfile (no browser download).
	@if [ ! -d tests/browser/node_modules/playwright-core ] && command -v npm >/dev/null 2>&1; then \
		(cd tests/browser && npm ci --no-audit --no-fund) || echo "note: npm ci failed; the browser test is skipped" >&2; fi
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	@scripts/need-packages cmake libcli11-dev g++ libgtest-dev libnlopt-cxx-dev
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUEIMA_SANITIZE=ON -DBUILD_TESTING=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ctest --output-on-failure -j $(JOBS)

# Each fuzz target (the reader, the run, the studio's request handler, the propellant file, the firing reader, the studio's request reader) for FUZZ_SECONDS on the committed corpus; new inputs go to
# $(BUILD)-fuzz/corpus-*, findings to $(BUILD)-fuzz/.
fuzz:
	@scripts/need-packages cmake libcli11-dev clang libclang-rt-dev
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUEIMA_FUZZ=ON -DBUILD_TESTING=OFF
	@scripts/need-packages nlohmann-json3-dev
	@scripts/need-packages libnlopt-cxx-dev
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_case_input fuzz_simulation fuzz_studio_request fuzz_propellant_file fuzz_firing fuzz_studio_wire
	mkdir -p $(BUILD)-fuzz/corpus-case_input $(BUILD)-fuzz/corpus-simulation $(BUILD)-fuzz/corpus-studio_request \
		$(BUILD)-fuzz/corpus-propellant_file $(BUILD)-fuzz/corpus-firing $(BUILD)-fuzz/corpus-studio_wire
	cd $(BUILD)-fuzz && ./fuzz/fuzz_case_input -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
		corpus-case_input $(CURDIR)/fuzz/corpus/case_input
	cd $(BUILD)-fuzz && ./fuzz/fuzz_simulation -max_total_time=$(FUZZ_SECONDS) -timeout=20 -rss_limit_mb=2048 -close_fd_mask=1 \
		-dict=$(CURDIR)/fuzz/simulation.dict corpus-simulation $(CURDIR)/fuzz/corpus/simulation
	@# This target works in a directory of its own: every path it is given is absolute.
	cd $(BUILD)-fuzz && ./fuzz/fuzz_studio_request -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
		-artifact_prefix=$(CURDIR)/$(BUILD)-fuzz/ -dict=$(CURDIR)/fuzz/studio_request.dict \
		$(CURDIR)/$(BUILD)-fuzz/corpus-studio_request $(CURDIR)/fuzz/corpus/studio_request
	cd $(BUILD)-fuzz && ./fuzz/fuzz_propellant_file -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
		corpus-propellant_file $(CURDIR)/fuzz/corpus/propellant_file
	cd $(BUILD)-fuzz && ./fuzz/fuzz_firing -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
		corpus-firing $(CURDIR)/fuzz/corpus/firing
	cd $(BUILD)-fuzz && ./fuzz/fuzz_studio_wire -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
		corpus-studio_wire $(CURDIR)/fuzz/corpus/studio_wire

# The studio's edit-to-redraw time in the browser, over 50 edits of the
# example (bench/README.md); needs what the browser test needs.
bench-studio:
	@scripts/need-packages cmake libcli11-dev g++ nlohmann-json3-dev chromium nodejs npm
	@[ -d tests/browser/node_modules/playwright-core ] || (cd tests/browser && npm ci --no-audit --no-fund)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target queima queima-studio
	node tests/browser/studio_test.mjs $(CURDIR)/$(BUILD) $(CURDIR) --bench 50

# Benchmarks (Google Benchmark), not part of the tests.
bench:
	@scripts/need-packages cmake libcli11-dev g++ libbenchmark-dev
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUEIMA_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	cd $(BUILD)-bench && ./bench/queima_bench

# The coverage of the fit's 95 % intervals: over SEEDS seeds (50), synthetic
# firings of known values fitted with RESAMPLES bootstrap resamples (200), and
# how often the bootstrap interval and the Jacobian's +-2 sigma hold the truth
# (scripts/validate-coverage; not a test: about 10 processor-minutes a seed).
# PARALLEL fits at once (1), MINUTES to stop starting new seeds.
validate:
	@scripts/need-packages cmake libcli11-dev g++ libnlopt-cxx-dev python3
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target queima-fit
	scripts/validate-coverage --build $(BUILD)

# The own mathematical functions (src/physics/exact_math.h) against MPFR on
# 10^7 arguments each, with hashes of their bits and their speed next to the
# C library's.
mathcheck:
	@scripts/need-packages cmake libcli11-dev g++ libmpfr-dev libbenchmark-dev
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DQUEIMA_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BUILD)-bench -j $(JOBS) --target mathcheck
	cd $(BUILD)-bench && ./bench/mathcheck

# Same bytes whatever the machine does with its floating point, for a build
# with the own pow, log10 and atan (QUEIMA_OWN_MATH=ON, in $(BUILD)-own): the
# whole test suite runs on that build, with the Stability tests (cases under
# GLIBC_TUNABLES masks of the CPU features, glibc then picking other code for
# its own functions, every output compared) and its golden outputs; then a build with
# -march=x86-64-v3 (AVX2, FMA available to the compiler) and one with the
# baseline form of the pressure iteration only run a set of cases next to it,
# compared byte for byte.
stability:
	@scripts/need-packages cmake libcli11-dev g++ libgtest-dev libmpfr-dev
	cmake -S . -B $(BUILD)-own $(CMAKE_FLAGS) -DQUEIMA_OWN_MATH=ON -DBUILD_TESTING=ON
	cmake --build $(BUILD)-own -j $(JOBS)
	cd $(BUILD)-own && ctest --output-on-failure -j $(JOBS)
	@if /lib64/ld-linux-x86-64.so.2 --help 2>/dev/null | grep -q 'x86-64-v3 (supported'; then \
		$(MAKE) --no-print-directory stability-v3; \
	else echo "make stability: this machine cannot run x86-64-v3 code; that build is not compared"; fi
	$(MAKE) --no-print-directory stability-forms

# The pressure iteration's AVX2 form (taken where the processor has AVX2)
# against a build that has only the baseline form.
stability-forms:
	cmake -S . -B $(BUILD)-own-baseline-form $(CMAKE_FLAGS) -DQUEIMA_OWN_MATH=ON -DCMAKE_CXX_FLAGS=-DQUEIMA_HAS_AVX2_PATH=0 -DBUILD_TESTING=OFF
	cmake --build $(BUILD)-own-baseline-form -j $(JOBS) --target queima
	scripts/compare-builds $(BUILD)-own/queima $(BUILD)-own-baseline-form/queima

stability-v3:
	cmake -S . -B $(BUILD)-own-v3 $(CMAKE_FLAGS) -DQUEIMA_OWN_MATH=ON -DCMAKE_CXX_FLAGS=-march=x86-64-v3 -DBUILD_TESTING=OFF
	cmake --build $(BUILD)-own-v3 -j $(JOBS) --target queima
	scripts/compare-builds $(BUILD)-own/queima $(BUILD)-own-v3/queima

# Windows: queima.exe, queima-eng.exe (and the companion tools that build) and
# the plotter launcher cross-built with MinGW-w64, statically linked, packed
# with a ready working directory into dist/queima-windows-x86_64.zip.
WIN_BUILD ?= $(BUILD)-windows
WIN_CMAKE = cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
WIN_ZIP ?= dist/queima-windows-x86_64.zip
WINE_ENV = WINEDEBUG=-all WINEPREFIX=$(CURDIR)/$(WIN_BUILD)/wineprefix WINEDLLOVERRIDES="mscoree,mshtml="

windows:
	@scripts/need-packages cmake libcli11-dev g++-mingw-w64-x86-64-posix zip
	$(WIN_CMAKE) -DBUILD_TESTING=OFF
	cmake --build $(WIN_BUILD) -j $(JOBS) --target queima queima-eng queima-design gnuplot-launcher
	@if [ -d src/sweep ]; then cmake --build $(WIN_BUILD) -j $(JOBS) --target queima-sweep || \
		echo "note: no queima-sweep built for Windows (not a target yet, or it failed); the package goes without it" >&2; fi
	cmake --build $(WIN_BUILD) -j $(JOBS) --target queima-studio
	scripts/package-windows $(WIN_BUILD) $(WIN_ZIP)

# The Windows build under wine: the unit tests that do not need Linux, the
# launcher with a stand-in gnuplot, the package run from its zip, and last
# every output of the example and four more cases (one of them the six-segment
# motor with every effect of its stations, erosive burning solved by Newton's
# method) against the Linux build's
# with the own mathematical functions: queima and queima-eng of $(BUILD)-own,
# configured as make stability configures it, so that either target reuses
# the other's build.
windows-test: windows
	@scripts/need-packages cmake libcli11-dev g++ g++-mingw-w64-x86-64-posix wine64 googletest libmpfr-dev zip
	$(WIN_CMAKE) -DBUILD_TESTING=ON
	cmake --build $(WIN_BUILD) -j $(JOBS)
	@# The wine prefix is made once, before the tests start wine side by side
	@# (two first starts at once can race while the prefix is being made).
	$(WINE_ENV) /usr/lib/wine/wine64 wineboot --init > /dev/null 2>&1 || true
	$(WINE_ENV) /usr/lib/wine/wineserver -w || true
	@# A test is run a second time when it fails: wine itself fails now and
	@# then under a parallel load ("error 1359" from a process it starts),
	@# and a real fault fails both times.
	cd $(WIN_BUILD) && $(WINE_ENV) ctest --output-on-failure -j $(JOBS) --repeat until-pass:2 -LE linux-outputs
	$(WINE_ENV) tests/windows/check-package $(WIN_ZIP)
	cmake -S . -B $(BUILD)-own $(CMAKE_FLAGS) -DQUEIMA_OWN_MATH=ON -DBUILD_TESTING=ON
	cmake --build $(BUILD)-own -j $(JOBS) --target queima queima-eng
	$(WINE_ENV) tests/windows/compare-outputs $(BUILD)-own $(WIN_BUILD)
	cd $(WIN_BUILD) && $(WINE_ENV) ctest --output-on-failure -L linux-outputs

# The shipped propellant tables (propellants/*.txt) computed again with NASA
# CEA (Debian's rocketcea) into $(BUILD)/propellants/ and compared with the
# shipped ones; neither the build nor the tests need this. To renew them:
# scripts/propellant-from-cea propellants
propellants:
	@scripts/need-packages rocketcea
	rm -rf $(BUILD)/propellants
	scripts/propellant-from-cea $(BUILD)/propellants
	diff -r propellants $(BUILD)/propellants
	@echo "make propellants: the shipped tables are what CEA gives"

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz $(BUILD)-bench $(BUILD)-own $(BUILD)-own-v3 $(BUILD)-own-baseline-form $(WIN_BUILD) dist
