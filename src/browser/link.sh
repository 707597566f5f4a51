#!/usr/bin/env bash
# Links the module with Emscripten. Debian's emscripten runs its JavaScript tools with the system's
# node, whose modules (acorn) a node from elsewhere only finds through NODE_PATH. Binaryen names each
# function of waiting_functions.json that LTO has inlined into its caller (which is listed too); that
# is no fault, so those lines are left out of what the build prints.
NODE_PATH=/usr/share/nodejs "$@" 2>&1 | grep -v 'Asyncify onlylist contained a non-matching pattern' >&2
exit "${PIPESTATUS[0]}"
