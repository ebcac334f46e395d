#!/usr/bin/env bash
# encoder_digests.sh TOOL INPUTS > tests/lzh/encoder_digests.tsv
# Runs `TOOL c INPUT ARCHIVE` on every INPUTS/GROUP/NAME (written by the digest test with
# KORVAX_DIGEST_INPUTS=INPUTS) and prints the table that encoder_digest_test.cpp checks.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: encoder_digests.sh TOOL INPUTS" >&2; exit 2; }
tool=$1
inputs=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat <<HEADER
# What \`korvax6-lzh c INPUT ARCHIVE\` writes, made by tests/lzh/encoder_digests.sh with the tool
# of commit ${KORVAX_REFERENCE_COMMIT:-unknown}. Columns: group, input name (stored in the archive),
# input size, input SHA-256, archive size, archive SHA-256. Checked by encoder_digest_test.cpp.
# To extend: add the input to that test (generated_inputs(), or a new group), write every
# input with KORVAX_DIGEST_INPUTS=DIR build/tests/lzh/lzh_tests --gtest_filter='ENCODER_DIGEST_TEST.*',
# then run this script on DIR with the tool of a build whose output is the reference (a
# commit before the change to be checked) and replace this file with what it prints.
HEADER
for group_dir in "$inputs"/*/; do
  group=$(basename "$group_dir")
  for input in "$group_dir"*; do
    name=$(basename "$input")
    cp "$input" "$work/$name"
    "$tool" c "$work/$name" "$work/$name.lzh"
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$group" "$name" "$(stat -c %s "$input")" \
      "$(sha256sum < "$input" | cut -d' ' -f1)" "$(stat -c %s "$work/$name.lzh")" \
      "$(sha256sum < "$work/$name.lzh" | cut -d' ' -f1)"
    rm -f "$work/$name" "$work/$name.lzh"
  done
done
