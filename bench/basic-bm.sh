#!/bin/bash
# The Rugg/Feldman BASIC timing programs BM1-BM8, typed into our BASIC and
# timed in emulated time: the frames between the "S" and the "E" the
# programs print, times 19 ms. Each frame count is found by bisecting the
# length of the run, so the figure is exact to one frame. The programs are
# typed by a key script, a character every 4 frames and 40 frames after each
# Enter, whose last event is the Enter of RUN: a run of any length shows the
# screen of that frame or a later one.
#
#   bench/basic-bm.sh [build/bin/kavor-headless]
set -euo pipefail
headless=${1:-build/bin/kavor-headless}
keys=$(mktemp)
trap 'rm -f "$keys"' EXIT

bm_head='300 PRINT "S"\n400 K=0\n'
bm_tail='600 IF K<1000 THEN 500\n700 PRINT "E"\n800 END\n'
declare -A prog
prog[1]='300 PRINT "S"\n400 FOR K=1 TO 1000\n500 NEXT K\n700 PRINT "E"\n800 END\n'
prog[2]="${bm_head}"'500 K=K+1\n'"${bm_tail}"
prog[3]="${bm_head}"'500 K=K+1\n510 A=K/K*K+K-K\n'"${bm_tail}"
prog[4]="${bm_head}"'500 K=K+1\n510 A=K/2*3+4-5\n'"${bm_tail}"
prog[5]="${bm_head}"'500 K=K+1\n510 A=K/2*3+4-5\n520 GOSUB 820\n'"${bm_tail}"'820 RETURN\n'
prog[6]="${bm_head}"'430 DIM M(5)\n500 K=K+1\n510 A=K/2*3+4-5\n520 GOSUB 820\n530 FOR L=1 TO 5\n540 NEXT L\n'"${bm_tail}"'820 RETURN\n'
prog[7]="${bm_head}"'430 DIM M(5)\n500 K=K+1\n510 A=K/2*3+4-5\n520 GOSUB 820\n530 FOR L=1 TO 5\n535 M(L)=A\n540 NEXT L\n'"${bm_tail}"'820 RETURN\n'
prog[8]="${bm_head}"'500 K=K+1\n530 A=K^2\n540 B=LOG(K)\n550 C=SIN(K)\n'"${bm_tail}"

# The key script of the text $1 into $keys; its last frame into $last.
script() {
  local text=$1 frame=10 i c code vk
  : >"$keys"
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    if [[ $c == $'\n' ]]; then code=13; else printf -v code '%d' "'$c"; fi
    vk=0
    if [[ $c == [a-z] ]]; then vk=$((code - 32)); fi
    if [[ $c == [A-Z0-9\ ] || $code == 13 ]]; then vk=$code; fi
    printf '%d down %d%s\n%d char %d\n%d up\n' "$frame" "$vk" "$([[ $c == [A-Z] ]] && echo ' shift')" \
      "$frame" "$code" "$frame" >>"$keys"
    last=$frame
    if ((code == 13)); then frame=$((frame + 40)); else frame=$((frame + 4)); fi
  done
}
# True when a screen row reads exactly $2 after $1 frames.
shows() {
  "$headless" --keys "$keys" --frames "$1" --screen | grep -q "^$2 *\$"
}
# The first frame count whose screen shows row $1, between $2 and $3.
first() {
  local lo=$2 hi=$3 mid
  while ((lo < hi)); do
    mid=$(((lo + hi) / 2))
    if shows "$mid" "$1"; then hi=$mid; else lo=$((mid + 1)); fi
  done
  echo "$lo"
}

printf '%-4s %8s %9s\n' BM frames seconds
for n in 1 2 3 4 5 6 7 8; do
  text=$(printf "BASIC\n${prog[$n]}RUN\n"; echo .)
  script "${text%.}"
  if ! shows $((last + 20000)) E; then
    printf '%-4s %8s %9s\n' "BM$n" - "(does not run)"
    continue
  fi
  s=$(first S "$last" $((last + 20000)))
  e=$(first E "$s" $((last + 20000)))
  printf '%-4s %8d %9.2f\n' "BM$n" $((e - s)) "$(echo "($e - $s) * 0.019" | bc -l)"
done
