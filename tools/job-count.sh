#!/usr/bin/env bash
# How many jobs to run at once: up to LIMIT (the cores, or a number derived
# from them), no more than the free memory holds at MIB-PER-JOB each, and
# never fewer than one. MEMINFO is read for MemAvailable (kB); without it the
# memory sets no bound.
# Usage: tools/job-count.sh LIMIT MIB-PER-JOB [MEMINFO]
set -u
if (($# < 2)) || [[ ! $1 =~ ^[0-9]+$ || ! $2 =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 LIMIT MIB-PER-JOB [MEMINFO]" >&2
    exit 2
fi
limit=$1
per_job_kib=$(($2 * 1024))
meminfo=${3:-/proc/meminfo}
free_kib=$(awk '/^MemAvailable:/ { print $2; exit }' "$meminfo" 2>/dev/null)
jobs=$limit
if [[ $free_kib =~ ^[0-9]+$ ]]; then
    fits=$((free_kib / per_job_kib))
    ((fits < jobs)) && jobs=$fits
fi
((jobs < 1)) && jobs=1
echo "$jobs"
