# The parties scripts/demo starts, and their cleanup. Sourced; uses $tmp (private folder),
# $logs, $build. Everything started is recorded by PID and stopped by PID, newest first.

started_pids=()
started_names=()

# start_bg NAME OUTPUT COMMAND...: starts COMMAND with standard output and error in OUTPUT.
start_bg() {
  local name=$1 output=$2
  shift 2
  "$@" >"$output" 2>&1 &
  started_pids+=("$!")
  started_names+=("$name")
}

# pid_of NAME: the PID of the last party started under NAME.
pid_of() {
  local i
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    [ "${started_names[$i]}" = "$1" ] && { echo "${started_pids[$i]}"; return 0; }
  done
  return 1
}

alive() { kill -0 "$1" 2>/dev/null; }
not() { ! "$@"; }

# Does the file manager's stand-in show the command for a file on X:?
menu_shown() { "$build/tools/shellhost/shellhost" 'X:\Docs\report.txt' | grep 'command state=Enabled' >/dev/null; } # reads all: no broken pipe

# wait_until SECONDS COMMAND...: retries COMMAND every 0.1 s; fails after SECONDS.
wait_until() {
  local tries=$(($1 * 10))
  shift
  while ((tries-- > 0)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# stop_pid PID: SIGTERM, SIGKILL after 5 s; sets $stopped_status to the exit status.
stop_pid() {
  local pid=$1 status=0
  if alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    wait_until 5 eval "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || status=$?
  stopped_status=$status
}

# forget PID: drops PID from the record (it was stopped and waited for).
forget() {
  local i
  for i in "${!started_pids[@]}"; do
    [ "${started_pids[$i]}" = "$1" ] && unset "started_pids[$i]" "started_names[$i]"
  done
  started_pids=("${started_pids[@]}")
  started_names=("${started_names[@]}")
}

mounted() { grep -qF " $1 " /proc/mounts; }

# recorded PID: PID is a party of the record.
recorded() {
  local pid
  for pid in "${started_pids[@]}"; do
    [ "$pid" = "$1" ] && return 0
  done
  return 1
}

# Stops what this shell still runs: first its children that are not parties of the record (the
# command that was going when the demo was stopped, which bash leaves running, and a party not yet
# recorded), then every party recorded; unmounts the demo drive and removes the private folder.
cleanup() {
  local i pid children=()
  read -r -a children 2>/dev/null <"/proc/$BASHPID/task/$BASHPID/children" || true
  for pid in "${children[@]}"; do
    recorded "$pid" || stop_pid "$pid" 2>/dev/null # without bash's "Terminated"
  done
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    stop_pid "${started_pids[$i]}"
  done
  started_pids=()
  started_names=()
  if [ -n "${mount_point:-}" ] && mounted "$mount_point"; then
    fusermount3 -u -z "$mount_point" 2>/dev/null || umount -l "$mount_point" 2>/dev/null || true
  fi
  if [ -n "${tmp:-}" ] && [ -d "$tmp" ] && ! { [ -n "${mount_point:-}" ] && mounted "$mount_point"; }; then
    rm -rf --one-file-system "$tmp"
  fi
}

# The file server on a copy of the demo tree, mapped as X: in a drive map of our own.
start_file_server() {
  local scenario=$1 tree=$2 pid
  share=$tmp/share
  mount_point=$tmp/x
  export TARNFIELD_DRIVES=$tmp/drives
  cp -r "$tree" "$share"
  mkdir -p "$mount_point" "$TARNFIELD_DRIVES"
  : >"$logs/requests.log"
  start_bg fileserver "$logs/fileserver.txt" "$build/tools/fileserver/tarn-fileserver" \
    --scenario "$scenario" --log "$logs/requests.log" "$share" "$mount_point"
  pid=$(pid_of fileserver)
  wait_until 10 eval "mounted '$mount_point' || ! kill -0 $pid" || true
  if ! mounted "$mount_point"; then
    echo "demo: the file server did not mount:" >&2
    cat "$logs/fileserver.txt" >&2
    return 1
  fi
  ln -s "$mount_point" "$TARNFIELD_DRIVES/x:"
}

# The tray program: the real one when it is built, otherwise its back end's test host.
find_tray() {
  tray_kind=real
  tray_program=$build/tarnmenu/desktop/tarnmenu
  if [ "${force_backend:-0}" = 1 ] || [ ! -x "$tray_program" ]; then
    tray_kind=backend
    tray_program=$build/tarnmenu/tests/tarnmenu_backend_host
  fi
}

start_tray() {
  local pid
  : >"$logs/tarnmenu.txt"
  if [ "$tray_kind" = real ]; then
    start_bg tarnmenu "$logs/tarnmenu.txt" env PATH="$opener_path" "$tray_program"
  else
    start_bg tarnmenu "$logs/tarnmenu.txt" "$tray_program" --answer yes
  fi
  pid=$(pid_of tarnmenu)
  if ! wait_until 30 test -S "$XDG_RUNTIME_DIR/TarnClient" || ! alive "$pid"; then
    echo "demo: the tray program did not start serving the pipe:" >&2
    cat "$logs/tarnmenu.txt" >&2
    return 1
  fi
}

# The tray program's log file (real program only): <data home>/<app id>/logs/*.log.
tray_log_file() {
  local file
  for file in "$XDG_DATA_HOME"/*/logs/*.log; do
    [ -f "$file" ] && { echo "$file"; return 0; }
  done
  return 1
}

# Ends the tray program: the real one through its tray menu's "Quit" where a tray host can be
# driven, otherwise (and the back end always) with SIGTERM; checks how it ended.
stop_tray() {
  local pid status
  pid=$(pid_of tarnmenu) || return 0
  if [ "$tray_kind" = real ] && tray_quit "$pid"; then
    wait_until 10 eval "! kill -0 $pid" || true
    tray_stopped_by="its tray menu's \"Quit\""
  else
    tray_stopped_by="SIGTERM"
  fi
  stop_pid "$pid"
  status=$stopped_status
  forget "$pid"
  note "the tray program was stopped by $tray_stopped_by"
  if [ "$tray_stopped_by" = SIGTERM ] && [ "$tray_kind" = real ]; then
    check "the tray program ended on SIGTERM (status $status)" test "$status" = 143 -o "$status" = 0
  else
    check "the tray program ended with exit code 0" test "$status" = 0
  fi
  check "its pipe is closed: the menu is hidden again" not menu_shown
}
