# Sourced by the benchmark scripts that write the peer rows: sets peer_rows to the path of
# peer_rows.py, from PEER_ROWS or found beside the repository ($root), or ends the script
# through its die().
peer_rows=${PEER_ROWS:-}
if [[ -z $peer_rows ]]; then
  for candidate in "$root/../shared/bench/peer_rows.py" "$root/../../shared/bench/peer_rows.py"; do
    [[ -f $candidate ]] && peer_rows=$candidate && break
  done
fi
[[ -f $peer_rows ]] || die "peer_rows.py not found: give its path in PEER_ROWS"
