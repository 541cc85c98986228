#!/bin/sh
# scripts/slurm-sweep through a real Slurm: a private single-node Slurm
# (slurmctld, slurmd and a munged of its own, every file in a temporary
# folder, ports of its own) runs a sampled sweep with envelopes as 4 shards
# and a merge job; the merged files must be those of one run of the whole
# sweep, byte for byte. The daemons started here are stopped by their
# process ids, also when the test fails.
#
#   slurm_sweep_test.sh QUEIMA_SWEEP SOURCE_DIR
#
# Exit status 77 (skipped, with the reason) where it cannot start Slurm.
set -u
sweep=$1
src=$2

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "not root: a private Slurm needs root"
for c in slurmctld slurmd munged sbatch squeue sinfo su; do
    command -v "$c" >/dev/null 2>&1 || skip "no $c (install the Debian packages slurm-wlm and munge)"
done
id munge >/dev/null 2>&1 || skip "no munge user (install the Debian package munge)"
[ -r /etc/munge/munge.key ] || skip "no /etc/munge/munge.key (install the Debian package munge)"

tmp=$(mktemp -d /tmp/queima-slurm.XXXXXX)
chmod 755 "$tmp"
pids=""
stop_daemons() {
    for f in slurmd slurmctld munge/munged; do
        if [ -s "$tmp/$f.pid" ]; then
            p=$(cat "$tmp/$f.pid")
            case $p in '' | *[!0-9]*) ;; *) kill "$p" 2>/dev/null ;; esac
        fi
    done
    for p in $pids; do kill "$p" 2>/dev/null; done
    sleep 1
    for p in $pids; do kill -9 "$p" 2>/dev/null; done
    rm -rf -- "$tmp"
}
trap stop_daemons EXIT
trap 'exit 1' INT TERM
fail() {
    echo "FAILED: $*"
    for f in "$tmp"/*.log "$tmp"/munge-private/*.log "$tmp"/work/slurm-*.out; do
        [ -f "$f" ] && { echo "---- $f"; tail -n 30 "$f"; }
    done
    exit 1
}

# munged as the munge user, with its socket, key copy, state and log here.
# The socket's folder is open to all; key, state and log in a private one.
mkdir -p "$tmp/munge" "$tmp/munge-private"
cp /etc/munge/munge.key "$tmp/munge-private/munge.key"
chown munge:munge "$tmp/munge" "$tmp/munge-private" "$tmp/munge-private/munge.key"
chmod 755 "$tmp/munge"
chmod 700 "$tmp/munge-private"
chmod 400 "$tmp/munge-private/munge.key"
su -s /bin/sh munge -c "munged --socket=$tmp/munge/socket --key-file=$tmp/munge-private/munge.key --pid-file=$tmp/munge/munged.pid --log-file=$tmp/munge-private/munged.log --seed-file=$tmp/munge-private/seed" \
    || fail "munged did not start"

host=$(hostname -s)
cpus=$(nproc)
port=$((20000 + $$ % 20000))
mkdir -p "$tmp/state" "$tmp/spool"
cat >"$tmp/slurm.conf" <<CONF
ClusterName=queimatest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$tmp/munge/socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
SlurmctldPort=$port
SlurmdPort=$((port + 1))
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=queima Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
SLURM_CONF=$tmp/slurm.conf
export SLURM_CONF

slurmctld -D -i >"$tmp/slurmctld.out.log" 2>&1 &
pids="$pids $!"
slurmd -D >"$tmp/slurmd.out.log" 2>&1 &
pids="$pids $!"
up=""
i=0
while [ $i -lt 60 ]; do
    if sinfo -h -o '%t' 2>/dev/null | grep -q idle; then up=1; break; fi
    sleep 0.5
    i=$((i + 1))
done
[ -n "$up" ] || fail "the node did not come up idle within 30 s"

# The sweep: one run in one folder, the shards and merge in another.
options="--vary ho=100:100:1 --sample a=normal:1.0E-4:5% --sample rho=uniform:1750:1850 --runs 40 --seed 3 --p-limit 75 --envelope-points 101"
for d in single work; do
    "$src/scripts/init-workdir" "$tmp/$d" >/dev/null || fail "init-workdir"
done
# shellcheck disable=SC2086
(cd "$tmp/single" && "$sweep" casos/motor_exemplo.txt $options >single.out 2>&1) || fail "the single run failed"
# SBATCH_EXPORT=NONE, as some sites set it: the jobs get no environment of
# the submitter, so slurm-sweep must hand them everything as arguments.
# shellcheck disable=SC2086
submitted=$(cd "$tmp/work" && SBATCH_EXPORT=NONE QUEIMA_SWEEP=$sweep "$src/scripts/slurm-sweep" 4 casos/motor_exemplo.txt $options) \
    || fail "slurm-sweep failed: $submitted"
echo "$submitted"
merge=$(echo "$submitted" | sed -n 's/^merge: *job \([0-9]*\).*/\1/p')
array=$(echo "$submitted" | sed -n 's/^shards: *job \([0-9]*\).*/\1/p')
[ -n "$merge" ] && [ -n "$array" ] || fail "slurm-sweep did not print both job ids"
echo "$submitted" | grep -q "^state:  squeue -j $array,$merge\$" || fail "no state command"

i=0
while [ $i -lt 240 ]; do
    [ -z "$(squeue -h -j "$array,$merge" 2>/dev/null)" ] && break
    sleep 0.5
    i=$((i + 1))
done
[ -z "$(squeue -h -j "$array,$merge" 2>/dev/null)" ] || fail "the jobs did not end within 120 s"

stem="Motor exemplo KNSu"
for f in _sweep.csv _sweep_resumo.txt _sweep_envelope.csv _sweep_I_total.gnu _sweep_p_max.gnu \
    _sweep_envelope_pressao.gnu _sweep_envelope_empuxo.gnu; do
    [ -f "$tmp/work/output/$stem$f" ] || fail "the merge job wrote no $stem$f"
    cmp "$tmp/single/output/$stem$f" "$tmp/work/output/$stem$f" || fail "$stem$f differs from the single run's"
done
for k in 1 2 3 4; do
    [ -f "$tmp/work/output/${stem}_sweep_shard-$k-of-4.txt" ] || fail "no record of shard $k"
done
echo "PASSED: 4 shards and a merge through Slurm give the files of one run"
exit 0
