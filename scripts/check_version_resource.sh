#!/bin/sh
# The version resource of Windows files: FileVersion and ProductVersion
# hold VERSION, ProductName is "nicksys", and CompanyName and
# LegalCopyright are there, in the project's own name ("nicksys project").
#   check_version_resource.sh VERSION FILE...
# Reads the resource's UTF-16 strings (each name is followed by its value),
# so it needs binutils' strings, not Windows.
set -u
version=$1
shift
failed=0
for file in "$@"; do
  strings -el -n 3 "$file" >"${TMPDIR:-/tmp}/version_strings.$$"
  # The value that follows the string NAME.
  field() {
    awk -v name="$1" 'prev == name { print; exit } { prev = $0 }' "${TMPDIR:-/tmp}/version_strings.$$"
  }
  got="$(field FileVersion)|$(field ProductVersion)|$(field ProductName)"
  if [ "$got" != "$version|$version|nicksys" ]; then
    echo "FAIL: $file: FileVersion|ProductVersion|ProductName is \"$got\"," \
         "not \"$version|$version|nicksys\"" >&2
    failed=1
  else
    echo "$file: version $version"
  fi
  for name in CompanyName LegalCopyright; do
    value=$(field "$name")
    case $value in
      *"nicksys project"*) ;;
      *)
        echo "FAIL: $file: $name is \"$value\", not in the nicksys project's name" >&2
        failed=1
        ;;
    esac
  done
  rm -f "${TMPDIR:-/tmp}/version_strings.$$"
done
exit "$failed"
