# Sourced: the environment every Wine run of this project uses.
#   source scripts/wine-env.sh PREFIX_DIR WINEARCH(win32|win64)
export WINEPREFIX="$1"
export WINEARCH="$2"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LANG=C.UTF-8
# Wine's Desktop and Documents folders live under HOME; keep them in the prefix
export HOME="$WINEPREFIX/home"
