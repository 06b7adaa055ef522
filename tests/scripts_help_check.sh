#!/usr/bin/env bash
# Every script under scripts/ answers --help with its usage on standard output
# and exit code 0, and does nothing else: the programs a script would start
# for its work (cmake, apt-get, the harness...) are stand-ins here that note
# any call.
set -u
scripts_dir=$(cd "${1:?usage: scripts_help_check.sh SCRIPTS-DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in cmake ninja apt-get sudo dpkg-query clang clang++ make xvfb-run php; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/called"\nexit 1\n' "$tool" "$work" > "$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
failed=0
for script in "$scripts_dir"/*.sh; do
  name=$(basename "$script")
  out=$(cd "$work" && PATH="$work/bin:$PATH" timeout 20 "$script" --help 2>"$work/err")
  code=$?
  if [ "$code" -ne 0 ]; then echo "FAIL $name --help: exit $code: $(cat "$work/err")"; failed=1; fi
  case "$out" in "usage: "*) ;; *) echo "FAIL $name --help: no usage line on standard output"; failed=1 ;; esac
  if [ -s "$work/called" ]; then echo "FAIL $name --help started its work: $(cat "$work/called")"; failed=1; rm -f "$work/called"; fi
  if [ -n "$(ls -A "$work" | grep -v '^bin$\|^err$')" ]; then echo "FAIL $name --help wrote files: $(ls -A "$work")"; failed=1; fi
done
[ "$failed" -eq 0 ] && echo "scripts_help_check: every script answers --help"
exit "$failed"
