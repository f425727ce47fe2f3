# The steps of the demo: menus shown through shellhost, actions invoked, each party's output
# printed and checked. Sourced by scripts/demo.

step=0
product="File Explorer Menu for Tarnfield"

rel() { echo "${1#"$root"/}"; }

# shellhost_run NAME ARGS...: runs shellhost (the file manager's stand-in) in the foreground;
# its lines and the handler's go to $logs/NN-NAME.txt, named in $host_out.
shellhost_run() {
  host_out=$logs/$(printf '%02d' "$step")-$1.txt
  shift
  "$build/tools/shellhost/shellhost" "$@" >"$host_out" 2>&1
}

# shellhost_start NAME ARGS...: the same in the background (the invoke waits for a dialog or a
# window that the demo answers); $host_pid.
shellhost_start() {
  host_out=$logs/$(printf '%02d' "$step")-$1.txt
  shift
  "$build/tools/shellhost/shellhost" "$@" >"$host_out" 2>&1 &
  host_pid=$!
}

begin_step() {
  step=$((step + 1))
  tray_mark=$(wc -l <"$logs/tarnmenu.txt")
  heading "$step. $1"
  [ -n "${2:-}" ] && note "$2"
  return 0
}

# Prints what every party did since the last step.
# Where a notification and an opened URL show first: the back end's own lines, or the bus
# monitor's record and the opener's.
records() {
  notify_record=$logs/notify-calls.txt open_record=$opened
  if [ "$tray_kind" = backend ]; then
    notify_record=$logs/tarnmenu.txt open_record=$logs/tarnmenu.txt
  elif [ "$person" = 1 ]; then
    open_record= # the real opener records nothing
  fi
}

show_parties() {
  local handler_mode=${1:-invoke}
  step_tray=$logs/.this-step-tarnmenu.txt
  tail -n "+$((tray_mark + 1))" "$logs/tarnmenu.txt" >"$step_tray"
  party "file manager (shellhost) and menu handler (tarnshell)" "$host_out" "$handler_mode"
  party "tray program (tarnmenu, standard output)" "$logs/tarnmenu.txt" program
  if log_file=$(tray_log_file); then
    party "tray program's log file" "$log_file" log
  fi
  party "file server (requests received)" "$logs/requests.log"
  notifications
  party "notifications shown" "$logs/notifications.txt"
  party "desktop's opener" "$opened"
}

# check_notification TITLE BODY: the notification reached the notification service (the back
# end's test host only records it).
check_notification() {
  if [ "$tray_kind" = backend ]; then
    check "notification \"$1\" (recorded by the back end)" has "$logs/tarnmenu.txt" " title=\"$1\" body=\"$2\""
  else
    check "notification \"$1\" shown" has_line "$logs/notifications.txt" "notification app=$product title=$1 body=$2"
  fi
}

# settle [FILE TEXT]...: the tray program acknowledges an action once it has handled it, but
# what it handed on (a notification to the bus, a URL to the opener) may land a moment later:
# waits up to 5 s for each FILE to hold its TEXT, then a short pause for stray output.
settle() {
  while (($# >= 2)); do
    [ -z "$1" ] || wait_until 5 has "$1" "$2" || true
    shift 2
  done
  sleep 0.2
}

step_menu_of_file() {
  begin_step "The context menu of a file on X:" "shellhost X:\\Docs\\report.txt"
  shellhost_run menu-file --icons-out "$icons" 'X:\Docs\report.txt'
  settle
  show_parties handler
  check "the command is shown with the server's title" has "$host_out" 'shellhost: command state=Enabled title="Tarnfield Demo"'
  check "its icon is the handler's icon 0 (written as PNG under $(rel "$icons"))" has "$host_out" 'tarnshell-1.ico sizes=48x48,32x32,16x16'
  check "six sub-commands; \"Share Link\" (unknown flag SHARED) is left out" has_line "$host_out" 'shellhost: sub-commands 6'
  check "\"Share Link\" is not in the menu" lacks "$host_out" 'Share Link'
  check "\"Archive\" is enabled, with its icon" has "$host_out" 'sub-command-1 state=Enabled title="Archive" icon="'
  check "\"Open in Web Portal\" has a system icon" has "$host_out" 'title="Open in Web Portal" icon="shell32.dll,13"'
  check "\"Tidy Folder\" (folders only) is disabled for a file" has "$host_out" 'state=Disabled title="Tidy Folder"'
  check "the tray program asked the server for its menu (GetApiInfo)" has_line "$logs/requests.log" '{"type":"GetApiInfo","client_version":"0.2.0"}'
}

step_menu_of_folder() {
  begin_step "The context menu of a folder on X:" "shellhost X:\\Projects\\Harbour"
  shellhost_run menu-folder 'X:\Projects\Harbour'
  settle
  show_parties handler
  check "the item is a folder" has "$host_out" 'item "X:\\Projects\\Harbour" folder'
  check "\"Tidy Folder\" is enabled for a folder" has "$host_out" 'state=Enabled title="Tidy Folder"'
  check "no request reached the server (the menu is cached)" lacks "$logs/requests.log" 'RunAction'
}

step_archive() {
  begin_step "Archive two files: a notification, no client action" \
    "shellhost --invoke Archive X:\\Docs\\report.txt X:\\Docs\\notes.txt"
  shellhost_run archive --invoke Archive 'X:\Docs\report.txt' 'X:\Docs\notes.txt'
  settle "$notify_record" Archived
  show_parties
  check "\"Publish\" (no multiple selection) is disabled for two files" has "$host_out" 'state=Disabled title="Publish"'
  check "the handler sent the action with both paths" has "$host_out" 'Trigger action Archive, paths=["X:\\Docs\\report.txt", "X:\\Docs\\notes.txt"]'
  check "the server received RunAction with the drive-relative paths" has_line "$logs/requests.log" '{"type":"RunAction","action":"Archive","relative_paths":["\\Docs\\report.txt","\\Docs\\notes.txt"]}'
  check_notification Archived "The server archived your selection."
  check "no change notice" lacks "$step_tray" 'SHChangeNotify'
}

step_open_url() {
  begin_step "Open in Web Portal: the server answers with a URL" \
    "shellhost --invoke \"Open in Web Portal\" X:\\Docs\\report.txt"
  shellhost_run open-url --invoke 'Open in Web Portal' 'X:\Docs\report.txt'
  settle "$open_record" https://example.org/tarnfield/portal
  show_parties
  check "the server received the action" has "$logs/requests.log" '"action":"Open in Web Portal"'
  if [ "$tray_kind" = backend ]; then
    check "the back end would open the URL" has_line "$logs/tarnmenu.txt" 'launch verb=open file=https://example.org/tarnfield/portal parameters= directory='
  elif [ "$person" = 0 ]; then
    check "the desktop's opener was given the URL" has_line "$opened" 'xdg-open https://example.org/tarnfield/portal'
  fi
}

step_refresh() {
  begin_step "Refresh Status: updated paths, and refresh_original" \
    "shellhost --invoke \"Refresh Status\" X:\\Docs\\report.txt X:\\Docs\\notes.txt"
  shellhost_run refresh --invoke 'Refresh Status' 'X:\Docs\report.txt' 'X:\Docs\notes.txt'
  settle
  show_parties
  check "change notice for the path the server named" has_line "$logs/tarnmenu.txt" 'SHChangeNotify UPDATEITEM X:\Docs\status.txt'
  check "then for each selected path (refresh_original)" \
    diff <(grep SHChangeNotify "$step_tray") <(printf 'SHChangeNotify UPDATEITEM X:\\%s\n' \
      'Docs\status.txt' 'Docs\report.txt' 'Docs\notes.txt')
}

# Waits for the dialog titled $1 and answers it by pressing $2 (or lets the person answer).
answer_dialog() {
  local title=$1 keys=$2 id
  if [ "$tray_kind" = backend ]; then
    return 0 # the back end's test host answers its dialogs itself
  fi
  if [ "$person" = 1 ]; then
    note "answer the dialog \"$title\" on your screen"
    return 0
  fi
  if ! id=$(wait_window "^$title\$" 20); then
    check "the dialog \"$title\" opened" false
    return 1
  fi
  check "the dialog \"$title\" opened" true
  sleep 0.5
  screenshot "$(printf '%02d' "$step")-dialog" "$id"
  press "$id" "$keys"
  note "answered with $keys"
}

step_publish() {
  begin_step "Publish: asks Yes/No first, then new paths and a notification" \
    "shellhost --invoke Publish X:\\Docs\\report.txt"
  shellhost_start publish --invoke Publish 'X:\Docs\report.txt'
  answer_dialog Publish "alt+y"
  wait "$host_pid" || true
  settle "$notify_record" "report.txt is published."
  show_parties
  check "the server received Publish after the answer Yes" has_line "$logs/requests.log" '{"type":"RunAction","action":"Publish","relative_paths":["\\Docs\\report.txt"]}'
  check "change notice: X:\\Published\\report.txt created" has_line "$logs/tarnmenu.txt" 'SHChangeNotify CREATE X:\Published\report.txt'
  check_notification "$product" "report.txt is published."
}

step_check_in() {
  local id comment="Fixed the figures"
  begin_step "Check In: the Check In window, then the server request from its page" \
    "shellhost --invoke \"Check In\" X:\\Docs\\report.txt X:\\Docs\\notes.txt"
  shellhost_run check-in --invoke 'Check In' 'X:\Docs\report.txt' 'X:\Docs\notes.txt'
  settle
  check "nothing is sent to the server before the window answers" lacks "$logs/requests.log" '"action":"Check In"'
  if [ "$tray_kind" = backend ]; then
    show_parties
    check "the back end asked for the Check In window" has "$logs/tarnmenu.txt" 'create_window label="checkin" route="/checkin" title="Check In Files"'
    note "(the Check In page itself needs the real tray program)"
    return 0
  fi
  if [ "$person" = 1 ]; then
    note "tick the files, write a comment and press \"Check In\" in the window on your screen"
    wait_until 300 has "$logs/requests.log" '"action":"Check In"' || true
  elif id=$(wait_window '^Check In Files$' 20); then
    check "the Check In window opened" true
    wait_until 20 has "$(tray_log_file)" 'get_action_state returned' || true
    sleep 0.5
    screenshot "$(printf '%02d' "$step")-check-in" "$id"
    # The comment box comes first in the page's focus order; after it the two file rows, the
    # "Show document paths" box, "Cancel", "Undo Checkout" and "Check In".
    press "$id" Tab
    type_text "$id" "$comment"
    screenshot "$(printf '%02d' "$step")-check-in-filled" "$id"
    press "$id" Tab Tab Tab Tab Tab Tab space
    wait_until 10 has "$logs/requests.log" '"action":"Check In"' || true
  else
    check "the Check In window opened" false
  fi
  settle "$notify_record" "Your changes are on the server."
  show_parties
  check "the server received the check-in with the comment" has_line "$logs/requests.log" \
    "{\"type\":\"RunAction\",\"action\":\"Check In\",\"relative_paths\":[\"\\\\Docs\\\\report.txt\",\"\\\\Docs\\\\notes.txt\"],\"parameters\":[\"checkin\",\"$comment\"]}"
  check "the page read the pending check-in" has "$(tray_log_file)" '  action_name = Check In'
  check "the page sent it" has "$(tray_log_file)" 'Action checkin() called ...'
  check_notification "Checked in" "Your changes are on the server."
  check "change notice for X:\\Docs\\report.txt (refresh_original)" has_line "$step_tray" 'SHChangeNotify UPDATEITEM X:\Docs\report.txt'
  check "change notice for X:\\Docs\\notes.txt (refresh_original)" has_line "$step_tray" 'SHChangeNotify UPDATEITEM X:\Docs\notes.txt'
}

step_tidy_folder() {
  begin_step "Tidy Folder on a folder: refresh_original for the folder" \
    "shellhost --invoke \"Tidy Folder\" X:\\Projects\\Harbour"
  shellhost_run tidy --invoke 'Tidy Folder' 'X:\Projects\Harbour'
  settle
  show_parties
  check "the server received the folder's path" has_line "$logs/requests.log" '{"type":"RunAction","action":"Tidy Folder","relative_paths":["\\Projects\\Harbour"]}'
  check "change notice for the folder" has_line "$logs/tarnmenu.txt" 'SHChangeNotify UPDATEITEM X:\Projects\Harbour'
}
