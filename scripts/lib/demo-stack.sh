# Sourced by scripts/run and scripts/screenshot: builds what the demo needs and starts
# brightway-chatd on 127.0.0.1 with the demo database in a fresh root folder.
# After start_demo_stack: $root (the client's program folder too), $port, $build.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD_DIR:-$top/build-release}

build_demo() {
  "$top/scripts/install-deps"
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBW_BUILD_TESTS=OFF \
    -DBW_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j2 --target brightway-chatd "$@"
}

start_demo_stack() {
  root=$(mktemp -d /tmp/brightway-demo.XXXXXX)
  cp -r "$top/data/Data" "$root/"
  cat > "$root/chatd.ini" <<INI
[Server]
Listen=127.0.0.1
Port=0
[Database]
Driver=QSQLITE
Database=central.sqlite
[Login]
deptnotice=<b>欢迎使用星海财经演示系统</b><br>投资有风险，入市需谨慎。
systemnotice=投资有风险，入市需谨慎。
INI
  chmod 600 "$root/chatd.ini"

  "$build/server/brightway-chatd" --root "$root" --init-db --demo >"$root/chatd.out" \
    2>"$root/chatd.log" &
  server=$!
  trap 'kill $server 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    grep -q listening "$root/chatd.out" 2>/dev/null && break
    kill -0 $server 2>/dev/null || { cat "$root/chatd.log" >&2; exit 1; }
    sleep 0.1
  done
  port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$root/chatd.out")
  # The client's settings: where the chat server is.
  printf '[Server]\nHost=127.0.0.1\nPort=%s\n' "$port" > "$root/BWOption.ini"
  echo "Demo server on 127.0.0.1:$port (folder $root; demo accounts in README.md)" >&2
}
