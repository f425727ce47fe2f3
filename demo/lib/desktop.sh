# The desktop for scripts/demo: the user's display and session bus when there are, otherwise a
# private X server (Xvfb), a private D-Bus session and a notification service (dunst). In both
# cases a D-Bus monitor records the notifications. Sourced; uses $tmp, $logs, $screens.

person=0

# A private X server on the first free display from :90, with a cookie of its own.
start_xvfb() {
  local n cookie pid
  export XAUTHORITY=$tmp/Xauthority
  cookie=$(mcookie)
  for n in $(seq 90 250); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    : >"$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add ":$n" . "$cookie"
    start_bg xvfb "$logs/xvfb.txt" Xvfb ":$n" -auth "$XAUTHORITY" -screen 0 1280x1024x24 \
      -nolisten tcp
    pid=$(pid_of xvfb)
    export DISPLAY=:$n
    if wait_until 10 eval "! kill -0 $pid || xdotool getdisplaygeometry" && alive "$pid"; then
      return 0
    fi
    stop_pid "$pid" # lost the display to another server: take the next one
    forget "$pid"
  done
  echo "demo: no free display for Xvfb" >&2
  return 1
}

start_private_bus() {
  start_bg dbus "$logs/dbus.txt" dbus-daemon --config-file=/usr/share/dbus-1/session.conf \
    --address="unix:path=$tmp/bus" --nofork --nopidfile
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/bus
  wait_until 10 test -S "$tmp/bus"
}

name_has_owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}

start_desktop() {
  if [ "$headless" = 0 ] && [ -n "${DISPLAY:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    person=1
    note "on your display $DISPLAY and your session bus"
  else
    unset DISPLAY WAYLAND_DISPLAY
    export NO_AT_BRIDGE=1 # no accessibility bus to start on a desktop nobody sees
    start_xvfb
    start_private_bus
    start_bg dunst "$logs/dunst.txt" dunst -conf "$root/demo/dunstrc"
    wait_until 10 name_has_owner org.freedesktop.Notifications
    note "under Xvfb on $DISPLAY, with a private D-Bus session and dunst showing notifications"
  fi
  : >"$logs/notify-calls.txt"
  start_bg notifications "$logs/notify-calls.txt" dbus-monitor --session \
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"
  wait_until 10 grep -q NameAcquired "$logs/notify-calls.txt"
}

# The notifications seen so far, one line each: title="..." body="..." (from the monitor's
# record of each Notify call: application name, replaced id, icon, summary, body, ...).
notifications() {
  awk '/member=Notify/ { n = 0; on = 1; next }
       on && /^   string / { n++; sub(/^   string "/, ""); sub(/"$/, ""); s[n] = $0
                             if (n == 4) { printf "notification app=%s title=%s body=%s\n", s[1], s[3], s[4]; on = 0 } }
       /^(method|signal) / { on = 0 }' "$logs/notify-calls.txt" >"$logs/notifications.txt"
}

# The X windows whose name matches the pattern (an extended regular expression).
windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null; }

# wait_window PATTERN SECONDS: echoes the first visible window so named.
wait_window() {
  local tries=$(($2 * 10)) id
  while ((tries-- > 0)); do
    id=$(windows_named "$1" | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# screenshot NAME [WINDOW]: the screen (and the window) as PNG files under $screens.
screenshot() {
  mkdir -p "$screens"
  import -window root "$screens/$1-screen.png" 2>/dev/null && note "screenshot $(rel "$screens/$1-screen.png")"
  if [ -n "${2:-}" ]; then
    import -window "$2" "$screens/$1.png" 2>/dev/null && note "screenshot $(rel "$screens/$1.png")"
  fi
  return 0
}

# press WINDOW KEYS...: gives WINDOW the keyboard and types the keys (real key events, which
# GTK and the web view take like a person's).
press() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  xdotool key --clearmodifiers "$@"
}

type_text() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool type --delay 20 "$2"
}

bus_call() { gdbus call --session --timeout 3 "$@" 2>/dev/null; }

# Clicks "Quit" in the tray menu of the process PID over D-Bus, as a desktop's tray host does:
# the process's bus connection, its status notifier item, the item's menu, the entry "Quit".
tray_quit() {
  local pid=$1 name item menu id
  for name in $(bus_call --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
    [ "$(bus_call --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" |
      sed -n 's/.*uint32 \([0-9]*\).*/\1/p')" = "$pid" ] || continue
    for item in $(gdbus introspect --session --dest "$name" \
      --object-path /org/ayatana/NotificationItem 2>/dev/null | sed -n 's/^ *node \([^ /]*\) {.*/\1/p'); do
      menu=$(bus_call --dest "$name" --object-path "/org/ayatana/NotificationItem/$item" \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu |
        sed -n "s/.*objectpath '\([^']*\)'.*/\1/p")
      [ -n "$menu" ] || continue
      id=$(bus_call --dest "$name" --object-path "$menu" --method com.canonical.dbusmenu.GetLayout \
        -- 0 -1 '@as []' | sed -n "s/.*(\([0-9]*\), {'label': <'Quit'>}.*/\1/p")
      [ -n "$id" ] || continue
      bus_call --dest "$name" --object-path "$menu" --method com.canonical.dbusmenu.Event \
        -- "$id" '"clicked"' '<int32 0>' 0 >/dev/null
      return 0
    done
  done
  return 1
}
