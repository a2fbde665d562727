# Sourced by the packaging tests. A tool that is missing skips the test on a desk (status 77);
# under CI (CI=true), where make test has installed every tool, it fails the test.
missing_tool() {
  if [ "${CI:-}" = true ]; then
    echo "failed: $1"
    exit 1
  fi
  echo "skipped: $1"
  exit 77
}
