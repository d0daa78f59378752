#!/bin/sh
# The version resource of Windows files: FileVersion and ProductVersion
# hold VERSION, ProductName is "nicksys".
#   check_version_resource.sh VERSION FILE...
# Reads the resource's UTF-16 strings (each name is followed by its value),
# so it needs binutils' strings, not Windows.
set -u
version=$1
shift
failed=0
for file in "$@"; do
  # shellcheck disable=SC2016
  got=$(strings -el -n 3 "$file" | awk '
    prev == "FileVersion" { fv = $0 } prev == "ProductVersion" { pv = $0 }
    prev == "ProductName" { pn = $0 } { prev = $0 }
    END { print fv "|" pv "|" pn }')
  if [ "$got" != "$version|$version|nicksys" ]; then
    echo "FAIL: $file: FileVersion|ProductVersion|ProductName is \"$got\"," \
         "not \"$version|$version|nicksys\"" >&2
    failed=1
  else
    echo "$file: version $version"
  fi
done
exit "$failed"
