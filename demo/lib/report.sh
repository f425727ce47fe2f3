# Printing for scripts/demo: steps, each party's new lines, and checks.
# Sourced; uses $logs (the folder of the parties' output files).

failures=0
declare -A seen_lines=()

# Colours only on a terminal.
if [ -t 1 ]; then
  bold=$'\033[1m' red=$'\033[31m' green=$'\033[32m' cyan=$'\033[36m' plain=$'\033[0m'
else
  bold='' red='' green='' cyan='' plain=''
fi

heading() { printf '\n%s== %s%s\n' "$bold" "$*" "$plain"; }
note() { printf '   %s\n' "$*"; }

# check DESCRIPTION COMMAND...: runs the command quietly; counts a failure when it fails.
check() {
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then
    printf '   %sok%s   %s\n' "$green" "$plain" "$what"
  else
    printf '   %sFAIL%s %s\n' "$red" "$plain" "$what"
    failures=$((failures + 1))
  fi
}

# has FILE TEXT: FILE holds a line containing TEXT (fixed text).
has() { grep -qF -- "$2" "$1"; }
# lacks FILE TEXT: no line of FILE contains TEXT.
lacks() { ! grep -qF -- "$2" "$1"; }
# has_line FILE LINE: FILE holds exactly LINE.
has_line() { grep -qxF -- "$2" "$1"; }

# new_lines FILE: sets $text to the lines of FILE not shown before (by count), and remembers
# them as shown. (Not in a command substitution: the count must stay in this shell.)
new_lines() {
  local file=$1 from total
  text=
  [ -f "$file" ] || return 0
  from=${seen_lines[$file]:-0}
  total=$(wc -l <"$file")
  seen_lines[$file]=$total
  if [ "$total" -gt "$from" ]; then
    text=$(tail -n "+$((from + 1))" "$file" | head -n "$((total - from))")
  fi
}

# Routine lines of the handler that say only which COM call the file manager made.
routine='GetTitle\(\) called|GetIcon\(\)$|GetToolTip\(\) called|GetState\(\) called|Return menu state|Next\(\) count|Returning icon path|^  (ppvobject|return ppv|explorer_menu|Sub-menus|Return flags)|^    |^}, GUID|IEnumExplorerCommand =|rclsid=|ExplorerContextMenus IID|GetFlags\(\) called|No more sub-menus|^shellhost: wrote '

# The log facility's records ("[2024-05-01][13:07:09][INFO][target] ...") and its debug ones.
log_record='^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\['
log_debug='^\[[0-9-]{10}\]\[[0-9:]{8}\]\[(DEBUG|TRACE)\]'
invoke_lines='Invoke\(\) called|Trigger|shellhost: (invoke|no sub-command)|Failed|state=Disabled'

# party NAME FILE [MODE]: prints the new lines of FILE under NAME, long lines cut. Modes:
# "handler" leaves out the routine COM lines, "invoke" shows only the lines of the invoke and the
# disabled sub-commands, "program" leaves out the log facility's records (shown from the log
# file), "log" leaves out its debug records. The whole output stays in the file.
party() {
  local name=$1 file=$2 mode=${3:-} text count kept
  new_lines "$file"
  [ -n "$text" ] || return 0
  count=$(printf '%s\n' "$text" | wc -l)
  if [ "$mode" = handler ]; then
    text=$(printf '%s\n' "$text" | grep -Ev -- "$routine" || true)
  elif [ "$mode" = invoke ]; then
    text=$(printf '%s\n' "$text" | grep -E -- "$invoke_lines" || true)
  elif [ "$mode" = program ]; then
    text=$(printf '%s\n' "$text" | grep -Ev -- "$log_record" || true)
  elif [ "$mode" = log ]; then
    text=$(printf '%s\n' "$text" | grep -Ev -- "$log_debug" || true)
  fi
  kept=$(printf '%s' "$text" | grep -c '' || true)
  [ "$kept" -gt 0 ] || return 0 # only routine lines: nothing to show
  printf '   %s%s%s (%s)\n' "$cyan" "$name" "$plain" "${file#"$root"/}"
  [ -n "$text" ] && printf '%s\n' "$text" | cut -c1-200 | sed 's/^/     | /'
  if [ "$kept" -lt "$count" ]; then
    printf '     | (%d more in the file)\n' "$((count - kept))"
  fi
}
