# Keeps the rows of a table in --help (NAME, spaces, "default", ...: the
# settings --set takes) as they are laid out, where troff would fill them
# into one paragraph: a run of such rows goes between .nf and .fi.
# Usage: awk -v out=PAGE.1 -f man_tables.awk PAGE.1.raw
/^[A-Za-z_][A-Za-z_0-9]*  +default / {
  if (!rows) print ".nf" > out
  rows = 1
  print > out
  next
}
{
  if (rows) print ".fi" > out
  rows = 0
  print > out
}
END { if (rows) print ".fi" > out }
