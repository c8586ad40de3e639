#!/usr/bin/env bash
# Installs a build folder into a temporary prefix and checks the tree there.
# Usage: install_and_check.sh BUILD_FOLDER traces|no-traces
set -euo pipefail
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "${1:?usage: install_and_check.sh BUILD_FOLDER traces|no-traces}" --prefix "$prefix" >/dev/null
bash "$(dirname "$0")/check_installed_tree.sh" "$prefix" "${2:?}"
