#!/usr/bin/env bash
# Checks that C++ files follow .clang-format (Debian's clang-format 14), and fails listing those
# that do not. Which files:
#   scripts/check-format.sh            those changed since the merge base with the base branch
#   scripts/check-format.sh REF        those changed since the merge base with REF
#   scripts/check-format.sh --all      every tracked C++ file
# The base branch is FORMAT_BASE when set, else origin/main or main, whichever exists. Without
# any base (a clone with no such branch, or a shallow one without the merge base), and on the
# base branch itself, every tracked C++ file is checked. To fix what it lists: clang-format-14 -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z $clang_format ]]; then
    echo "check-format: clang-format 14 is missing (Debian package clang-format-14)" >&2
    exit 2
fi
if ! "$clang_format" --version | grep -q 'version 14\.'; then
    echo "check-format: $clang_format is not clang-format 14" >&2
    exit 2
fi

cpp_patterns=('*.cpp' '*.h')

base=
if [[ ${1:-} == --all ]]; then
    base=
elif [[ -n ${1:-} ]]; then
    base=$(git merge-base HEAD "$1") || {
        echo "check-format: no merge base with $1" >&2
        exit 2
    }
else
    for candidate in ${FORMAT_BASE:-} origin/main main; do
        if git rev-parse --verify -q "$candidate^{commit}" >/dev/null \
            && merge_base=$(git merge-base HEAD "$candidate" 2>/dev/null); then
            base=$merge_base
            break
        fi
    done
fi

# On the base branch itself (a fresh clone of main, as CI has) nothing is "changed": check all.
if [[ -n $base && $base == "$(git rev-parse HEAD)" ]]; then
    base=
fi

files=()
if [[ -n $base ]]; then
    # Changed since the merge base, committed or not, and still present.
    while IFS= read -r -d '' file; do
        [[ -f $file ]] && files+=("$file")
    done < <(git diff -z --name-only --diff-filter=d "$base" -- "${cpp_patterns[@]}")
    what="C++ files changed since $(git rev-parse --short "$base")"
else
    while IFS= read -r -d '' file; do
        files+=("$file")
    done < <(git ls-files -z -- "${cpp_patterns[@]}")
    what="tracked C++ files"
fi

unformatted=()
for file in "${files[@]}"; do
    if ! "$clang_format" --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done

if ((${#unformatted[@]})); then
    echo "check-format: ${#unformatted[@]} of ${#files[@]} $what differ from .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "Fix with: $(basename "$clang_format") -i FILE..." >&2
    exit 1
fi
echo "check-format: ${#files[@]} $what follow .clang-format"
