#!/bin/sh
# Runs a command and leaves its output, followed by "exit=<code>", in the
# file named by the first argument. The file appears only once the command
# has finished, so a caller that cannot wait for the process (a Windows
# program under Wine starting a host program) can wait for the file.
out=$1
shift
"$@" > "$out.part" 2>&1
echo "exit=$?" >> "$out.part"
mv "$out.part" "$out"
