#!/bin/sh
# man_help.sh PROGRAM OPTION: runs PROGRAM OPTION and prints its text the way
# help2man reads a synopsis: the first "usage:" as "Usage:", the further
# forms of the command indented beneath it as "or:", and the lines that only
# continue the first form ("  [--fast] ...") joined to it, which help2man
# would otherwise take as the description. The build's man pages are made
# by help2man through it (tools/install/install.cmake).
prog=$1
name=$(basename "$prog")
text=$("$prog" "$2") || exit
printf '%s\n' "$text" | sed -e "1s/^usage:/Usage:/" -e "2,4s/^ \{2,\}\($name \)/  or: \1/" |
  awk 'NR == 1 { line = $0; next }
       !done && /^ +\[/ { sub(/^ +/, " "); line = line $0; next }
       { if (!done) print line; done = 1; print }
       END { if (!done) print line }'

