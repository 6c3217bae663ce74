#!/bin/bash
# Interrupted updates at length: the tool killed at KILL_ROUNDS random
# moments of each of append, insert, replace and delete, each followed by
# `vnpdf repair` and a further update; then a full disk on a small tmpfs
# mounted for the run (as root; without one that part is skipped and says so).
set -euo pipefail
build=${1:-build}
rounds=${2:-100}
cd "$build/tests"
VNPDF_KILL_ROUNDS=$rounds ./test_tool --gtest_filter='InterruptedUpdates.KilledAtRandomMomentsRepairedAndUpdatedAgain'
disk=$(mktemp -d)
if mount -t tmpfs -o size=2m vnpdf-full-disk "$disk" 2>/dev/null; then
  trap 'umount "$disk"; rmdir "$disk"' EXIT
  VNPDF_FULL_DISK_FOLDER=$disk ./test_tool --gtest_filter='InterruptedUpdates.AFullDiskLeavesTheFileAsItWas'
else
  rmdir "$disk"
  echo "kill-test: no tmpfs could be mounted here (root needed): the full disk was not tried" >&2
  exit 1
fi
