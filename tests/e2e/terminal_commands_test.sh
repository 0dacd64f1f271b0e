#!/usr/bin/env bash
# Every command of ctlx drawn in a real terminal: tmux runs the program, capture-pane -e reads the
# screen back with its colours, and each check names the row and column it looks at.
# Usage: terminal_commands_test.sh CTLX MAKE_SAMPLE_IMAGE WIDE_RANGES (SHARD_INDEX, SHARD_COUNT and
# CASES pick the cases to make, as tmux_support.sh says).
set -u
. "$(dirname "$0")/tmux_support.sh"
wide_ranges=$(realpath "$3")
checks=0

# --- Running ctlx in a pane ------------------------------------------------------------------------

# start_pane COLUMNS ROWS LANG "ENV=VALUE ..." ARGS...: ctlx in a fresh terminal of that size, in the
# scratch directory; the shell line after it prints the exit status where the next prompt would be.
start_pane() {
  local columns=$1 rows=$2 lang=$3 extra_env=$4
  shift 4
  tmux -S "$socket" kill-server 2>/dev/null
  pane_count=$((${pane_count:-0} + 1))
  socket="$sockets/$pane_count"
  tmux -S "$socket" -u -f /dev/null new-session -d -x "$columns" -y "$rows" -c "$work" \
    "env -u LC_ALL -u LC_CTYPE -u NO_COLOR LANG=$lang TERM=xterm-256color $extra_env $ctlx $*; echo CTLX-DONE-\$?; sleep 60"
}

# The pane's cells after a capture: CH, FG and BG indexed by row * 256 + column (1-based); FG and BG
# hold the SGR colour codes in force (39 and 49 when none is set). A wide character sits in its
# first column; its second column holds "".
declare -a CH FG BG
PLAIN=""

apply_sgr() {
  local IFS=';' p
  local -a params
  read -ra params <<<"${1:-0}"
  [ ${#params[@]} -eq 0 ] && params=(0)
  for p in "${params[@]}"; do
    p=${p:-0}
    case $p in
      0) fg=39; bg=49 ;;
      3[0-7] | 9[0-7] | 39) fg=$p ;;
      4[0-7] | 10[0-7] | 49) bg=$p ;;
    esac
  done
}

# Which characters a terminal draws two columns wide, from the program's own width function (the
# system's wcwidth): "first last" ranges in hexadecimal, each code point looked up once.
wide_first=()
wide_last=()
while read -r first last; do
  wide_first+=($((16#$first)))
  wide_last+=($((16#$last)))
done < <("$wide_ranges")
[ ${#wide_first[@]} -gt 0 ] || { echo "no wide ranges from $wide_ranges"; exit 1; }
declare -A wide_known

is_wide() {
  local cp=$1 i
  if [ -z "${wide_known[$cp]-}" ]; then
    wide_known[$cp]=0
    for ((i = 0; i < ${#wide_first[@]}; i++)); do
      if ((cp >= wide_first[i] && cp <= wide_last[i])); then
        wide_known[$cp]=1
        break
      fi
    done
  fi
  [ "${wide_known[$cp]}" = 1 ]
}

capture() {
  CH=()
  FG=()
  BG=()
  PLAIN=$(pane)
  local line row=0 column i n ch cp params rest fg=39 bg=49 key
  while IFS= read -r line; do
    row=$((row + 1))
    column=1
    i=0
    n=${#line}
    while ((i < n)); do
      ch=${line:i:1}
      if [ "$ch" = $'\e' ]; then
        rest=${line:i+2}
        params=${rest%%m*}
        i=$((i + 3 + ${#params}))
        apply_sgr "$params"
        continue
      fi
      key=$((row * 256 + column))
      CH[key]=$ch
      FG[key]=$fg
      BG[key]=$bg
      printf -v cp '%d' "'$ch"
      if is_wide "$cp"; then
        CH[key + 1]=""
        FG[key + 1]=$fg
        BG[key + 1]=$bg
        column=$((column + 2))
      else
        column=$((column + 1))
      fi
      i=$((i + 1))
    done
  done < <(tmux -S "$socket" capture-pane -p -e)
}

# The status line that the shell prints after ctlx; waits for it and captures the final screen.
finish() {
  wait_for 'CTLX-DONE-' || return 1
  capture
}

# --- Checks on the captured screen ----------------------------------------------------------------

row_text() { sed -n "${1}p" <<<"$PLAIN"; }

# expect_cell ROW COLUMN GLYPH FG BG WHAT (an empty FG or BG is not checked)
expect_cell() {
  local key=$(($1 * 256 + $2))
  checks=$((checks + 1))
  local got="'${CH[key]-}' fg ${FG[key]-none} bg ${BG[key]-none}"
  [ "${CH[key]-}" = "$3" ] || { fail "$6: row $1, column $2: expected '$3', got $got"; return; }
  [ -z "$4" ] || [ "${FG[key]-}" = "$4" ] || { fail "$6: row $1, column $2: expected fg $4, got $got"; return; }
  [ -z "$5" ] || [ "${BG[key]-}" = "$5" ] || fail "$6: row $1, column $2: expected bg $5, got $got"
}

# expect_text ROW COLUMN TEXT WHAT: the characters from that column on, a wide character counting two.
expect_text() {
  local row=$1 column=$2 text=$3 i ch cp got="" key
  for ((i = 0; i < ${#text}; i++)); do
    ch=${text:i:1}
    key=$((row * 256 + column))
    got+=${CH[key]-?}
    printf -v cp '%d' "'$ch"
    if is_wide "$cp"; then column=$((column + 2)); else column=$((column + 1)); fi
  done
  checks=$((checks + 1))
  [ "$got" = "$text" ] || fail "$4: row $row from column $2: expected '$text', got '$got'"
}

# expect_run ROW FIRST LAST GLYPH FG BG WHAT: the same glyph and colours in every column of the range.
expect_run() {
  local column
  for ((column = $2; column <= $3; column++)); do
    local key=$(($1 * 256 + column))
    if [ "${CH[key]-}" != "$4" ] || { [ -n "$5" ] && [ "${FG[key]-}" != "$5" ]; } ||
      { [ -n "$6" ] && [ "${BG[key]-}" != "$6" ]; }; then
      expect_cell "$1" "$column" "$4" "$5" "$6" "$7"
      return
    fi
  done
  checks=$((checks + 1))
}

expect_screen_has() {
  checks=$((checks + 1))
  grep -qF -- "$1" <<<"$PLAIN" || fail "$2: the screen does not show '$1'"
}

# The status is the given one (0 by default) and the shell's line stands on the given row, the one below the run's last cursor
# row, with everything the run drew above it.
expect_done_below() {
  local done_row last_row
  done_row=$(grep -n 'CTLX-DONE-' <<<"$PLAIN" | head -1 | cut -d: -f1)
  last_row=$(head -n $((done_row - 1)) <<<"$PLAIN" | grep -n '[^ ]' | tail -1 | cut -d: -f1)
  checks=$((checks + 1))
  grep -q "CTLX-DONE-${2:-0}\$" <<<"$(row_text "$done_row")" ||
    fail "exit status: expected ${2:-0}, got '$(row_text "$done_row")'"
  [ "$done_row" = "$(($1))" ] || fail "the shell's line: expected on row $1, got row $done_row"
  [ -z "$last_row" ] || [ "$done_row" -gt "$last_row" ] ||
    fail "the shell's line (row $done_row) is not below the last drawn row ($last_row)"
}

show_screen() { echo "--- screen of [$case_name]"; echo "$PLAIN"; }

# --- Images -------------------------------------------------------------------------------------

# The sample images are kept aside; each case starts from fresh copies.
keep=$(mktemp -d)
extra_cleanup+=("$keep")
"$make_sample" "$keep/GAME.SMC"
"$ctlx" /C "$keep/GAME.SMC" "$keep/GAME.SWC" >/dev/null || { echo "cannot make the SWC sample"; exit 1; }
# A file too short for the smallest image, and an image whose internal header reads as nothing.
head -c 65536 "$keep/GAME.SMC" >"$keep/SHORT.SMC"
cp "$keep/GAME.SWC" "$keep/DOUBT.SWC"
head -c 64 /dev/zero | dd of="$keep/DOUBT.SWC" bs=1 seek=$((512 + 0x7FC0)) conv=notrunc 2>/dev/null

# reset_work: the scratch directory holds just the sample images again.
reset_work() {
  find "$work" -mindepth 1 -delete
  cp "$keep"/* "$work"/
}

# --- English information report: window, colours, prompt -----------------------------------------

if begin_case "report, English"; then
  before=$failures
  reset_work
  start_pane 80 30 C.UTF-8 "" GAME.SMC
  if finish; then
    expect_cell 1 1 '╔' 97 44 "window top-left corner, white on blue"
    expect_run 1 2 64 '═' 97 44 "window top edge"
    expect_cell 1 65 '╗' 97 44 "window top-right corner"
    expect_cell 21 1 '╚' 97 44 "window bottom-left corner"
    expect_cell 21 65 '╝' 97 44 "window bottom-right corner"
    expect_cell 3 1 '╠' 97 44 "title separator, left end"
    expect_run 3 2 64 '═' 97 44 "title separator"
    expect_cell 3 65 '╣' 97 44 "title separator, right end"
    expect_text 2 8 'Cartolux Ver 1.61 by Brenwick' "title"
    expect_cell 2 8 'C' 97 44 "title in white on blue"
    expect_cell 2 40 ' ' "" 44 "blue inside the window"
    expect_text 4 3 'Information Access 100% !!' "report line 1"
    expect_cell 4 3 'I' 97 44 "report text in white on blue"
    expect_text 7 3 'Card Name is : CTLX SAMPLE IMAGE' "card name line"
    expect_text 17 3 "Image Format : \"Multi Game Doctor II's Family (Single File)\"" "format line"
    expect_text 19 5 'Image File Status : Information Correct Percent !!' "status line"
    expect_cell 20 4 '║' 97 44 "bar frame, left"
    expect_run 20 5 54 '█' 93 44 "the 50 bar cells in yellow"
    expect_cell 20 55 '║' 97 44 "bar frame, right"
    expect_text 20 58 '(100%)' "bar number"
    for row in 2 4 10 16 20; do expect_cell "$row" 65 '║' 97 44 "right edge"; done
    expect_cell 4 66 '' "" "" "nothing right of the window"
    expect_text 22 20 'Memory Used' "memory line on row 22 at column 20"
    expect_cell 22 20 'M' 37 40 "memory line in light grey on black"
    expect_done_below 23
  fi
  [ "$failures" -eq "$before" ] || show_screen
fi

# --- Chinese information report: Big5 glyphs of two columns each ----------------------------------

if begin_case "report, Chinese"; then
  before=$failures
  reset_work
  start_pane 80 30 zh_TW.UTF-8 "" GAME.SMC
  if finish; then
    expect_cell 1 1 '╔' 97 44 "wide frame top-left corner"
    expect_cell 1 2 '═' 97 44 "second column of the corner glyph"
    expect_run 1 3 64 '═' 97 44 "wide frame top edge, unbroken"
    expect_cell 1 65 '╗' 97 44 "wide frame top-right corner at columns 65-66"
    expect_cell 1 67 '' "" "" "nothing right of the wide frame on row 1"
    expect_cell 3 1 '╠' 97 44 "separator left end"
    expect_run 3 3 64 '═' 97 44 "separator, 31 glyphs"
    expect_cell 3 65 '╣' 97 44 "separator right end at columns 65-66"
    for row in 2 4 10 17 20; do
      expect_cell "$row" 1 '║' 97 44 "left edge, first column"
      expect_cell "$row" 2 ' ' "" 44 "left edge, second column"
      expect_cell "$row" 65 '║' 97 44 "right edge at column 65"
    done
    expect_cell 21 1 '╚' 97 44 "wide frame bottom-left corner"
    expect_cell 21 65 '╝' 97 44 "wide frame bottom-right corner"
    expect_text 2 13 'Cartolux    版本:1.61   作者:Brenwick' "Chinese title"
    expect_cell 2 25 '版' 97 44 "title glyph in its own two columns"
    expect_cell 2 26 '' "" "" "second column of a wide glyph"
    expect_cell 2 27 '本' 97 44 "next title glyph two columns on"
    expect_text 4 3 '取得檔案資訊百分率 100% !!' "report line 1"
    expect_text 4 21 ' 100% !!' "ASCII after nine wide glyphs lands on column 21"
    expect_text 17 3 '檔案格式為   : "遊戲博士的系列 (單 檔)"' "format line"
    expect_text 19 14 '檔案狀態為 : 資訊正確百分率 !!' "status line"
    expect_cell 20 3 '（' 97 44 "bar frame, full-width left parenthesis"
    expect_run 20 5 54 '█' 93 44 "25 full blocks over the 50 bar cells, yellow"
    expect_cell 20 55 '）' 97 44 "bar frame, full-width right parenthesis"
    expect_text 20 58 '(100%)' "bar number"
    expect_text 22 16 '本程式記憶體使用了' "memory line on row 22 at column 16"
    expect_done_below 23
  fi
  [ "$failures" -eq "$before" ] || show_screen
fi

# --- Every command, in English and in Chinese -----------------------------------------------------

# name | arguments | text expected in English | text expected in Chinese | row of the shell's line | status
# (a refusal before the window gives its text, then the reason on standard error: the shell's line
# comes a row lower; after the window the reason goes below the memory line, a row or two as it is
# long)
commands=(
  "usage||<Usage>CTLX [Command] SourceFileName  TargetFileName|<Usage>CTLX [Command] SourceFileName  TargetFileName|19|0"
  "convert|/C GAME.SMC OUT.SWC|Converting Image File : MGD FORMAT ===> SWC FORMAT !!|轉  換  檔  案  中 : 遊戲博士格式 ===> 超魔寶格式 !!|23|0"
  "convert back|/c game.swc out.smc|Converting Image File : SWC FORMAT ===> MGD FORMAT !!|轉  換  檔  案  中 : 超魔寶格式 ===> 遊戲博士格式 !!|23|0"
  "doubtful, refused|/C DOUBT.SWC OUT.SMC|Are You SURE this is the IMAGE File for SFC or SNES ??|你  確  定  這  是  SFC  或  SNES  的  檔  案  嗎  ??|26|1"
  "doubtful, forced|/F DOUBT.SWC OUT.SMC|Converting Image File : SWC FORMAT ===> MGD FORMAT !!|轉  換  檔  案  中 : 超魔寶格式 ===> 遊戲博士格式 !!|23|0"
  "split|/S2 GAME.SWC PART.1|Split Image File Finished !!|分割檔案完成 !!|23|0"
  "join single|/J GAME.SMC OUT.SMC|This Image File NOT Need to JOIN !!|此檔不需要合併  !!|25|1"
  "join without target|/J GAME.SMC|I Need Target File Name !!|I Need Target File Name !!|4|2"
  "same names|/C GAME.SMC game.smc|TargetFileName is THE SAME with SourceFileName !!|TargetFileName is THE SAME with SourceFileName !!|4|1"
  "missing source|NOPE.SMC|NOPE.SMC: No such file or directory|NOPE.SMC: No such file or directory|3|1"
  "short source|SHORT.SMC|The Split File is The Same or Larger than Source File|The Split File is The Same or Larger than Source File|4|1"
)
for lang in C.UTF-8 zh_TW.UTF-8; do
  for entry in "${commands[@]}"; do
    IFS='|' read -r name args english chinese done_row status <<<"$entry"
    begin_case "$name, $lang" || continue
    reset_work
    # shellcheck disable=SC2086
    start_pane 80 30 "$lang" "" $args
    before=$failures
    if finish; then
      if [ "$lang" = C.UTF-8 ]; then expect_screen_has "$english" "message"; else expect_screen_has "$chinese" "message"; fi
      expect_done_below "$done_row" "$status"
    fi
    [ "$failures" -eq "$before" ] || show_screen
  done
done

# The join of a split set (it needs the parts that the split makes) in both languages.
for lang in C.UTF-8 zh_TW.UTF-8; do
  begin_case "join, $lang" || continue
  reset_work
  "$ctlx" /S2 "$work/GAME.SWC" "$work/PART.1" >/dev/null
  start_pane 80 30 "$lang" "" /J PART.1 JOINED.SMC
  before=$failures
  if finish; then
    if [ "$lang" = C.UTF-8 ]; then
      expect_text 19 3 'Joining Image File Success !!' "join result"
      expect_text 17 3 "Image Format : \"Super Wild Card's Family (Multi Files)\"" "format line"
    else
      expect_text 19 3 '合併檔案成功 !!' "join result"
    fi
    expect_done_below 23
    checks=$((checks + 1))
    cmp -s -i 512 "$work/JOINED.SMC" "$work/GAME.SWC" || fail "the joined image's data differ from the original"
  fi
  [ "$failures" -eq "$before" ] || show_screen
done

# --- NO_COLOR: no colour attributes, the same text ------------------------------------------------

if begin_case "NO_COLOR"; then
  before=$failures
  reset_work
  start_pane 80 30 C.UTF-8 "NO_COLOR=1" GAME.SMC
  if finish; then
    colored=0
    for key in "${!CH[@]}"; do
      if [ $((key / 256)) -le 22 ] && { [ "${FG[key]}" != 39 ] || [ "${BG[key]}" != 49 ]; }; then
        colored=$((colored + 1))
        [ "$colored" -eq 1 ] && fail "row $((key / 256)), column $((key % 256)): expected no colour, got fg ${FG[key]} bg ${BG[key]}"
      fi
    done
    checks=$((checks + 1))
    expect_cell 1 1 '╔' "" "" "frame kept"
    expect_text 4 3 'Information Access 100% !!' "report kept"
    expect_run 20 5 54 '█' "" "" "bar kept"
    expect_text 22 20 'Memory Used' "memory line kept"
    expect_done_below 23
  fi
  [ "$failures" -eq "$before" ] || show_screen
fi

# --- A terminal smaller than the screen: what fits is drawn ---------------------------------------

for lang in C.UTF-8 zh_TW.UTF-8; do
  begin_case "60 x 20, $lang" || continue
  reset_work
  start_pane 60 20 "$lang" "" GAME.SMC
  before=$failures
  if finish; then
    # The run ends with its cursor on row 22, below the terminal's last row: the line below it
    # and the shell's own line feed scroll the window up by two rows.
    lines=$(wc -l <<<"$PLAIN")
    checks=$((checks + 1))
    [ "$lines" -le 20 ] || fail "the pane holds $lines rows"
    expect_done_below 19
    top=$(grep -n 'CTLX-DONE' <<<"$PLAIN" | cut -d: -f1)
    shift_rows=2
    if [ "$lang" = C.UTF-8 ]; then
      expect_text $((4 - shift_rows)) 1 '║ Information Access 100% !!' "report line within 60 columns"
      expect_run $((20 - shift_rows)) 5 54 '█' 93 44 "bar cells within 60 columns"
      expect_cell $((3 - shift_rows)) 60 '═' 97 44 "separator drawn up to column 60"
    else
      expect_text $((4 - shift_rows)) 3 '取得檔案資訊百分率 100% !!' "report line within 60 columns"
      expect_run $((20 - shift_rows)) 5 54 '█' 93 44 "bar cells within 60 columns"
      expect_run $((3 - shift_rows)) 3 60 '═' 97 44 "separator cut at column 60"
    fi
    for ((row = 1; row < top; row++)); do
      checks=$((checks + 1))
      line=$(row_text "$row")
      [ "${#line}" -le 60 ] || fail "row $row is ${#line} characters wide"
    done
  fi
  [ "$failures" -eq "$before" ] || show_screen
done

# --- Keys into the name editor --------------------------------------------------------------------

if begin_case "name editor /N"; then
  before=$failures
  reset_work
  start_pane 80 30 C.UTF-8 "" /N GAME.SMC
  if wait_for 'Input The Name'; then
    # Backspace erases; Escape, cursor and function keys type nothing.
    tmux -S "$socket" send-keys -l 'ABX'
    tmux -S "$socket" send-keys BSpace Escape Left Up F1 F12 Delete
    tmux -S "$socket" send-keys -l 'C D'
    wait_for 'ABC D'
    capture
    expect_text 2 1 'Input The Name You Want to Modify (Max=21 Words)!!' "editor prompt"
    expect_cell 2 1 'I' 95 40 "editor prompt in light magenta"
    expect_text 3 1 'ABC D' "typed name, Backspace erased X, the other keys ignored"
    expect_cell 3 1 'A' 97 44 "typed name in white on blue"
    expect_run 3 6 21 ' ' "" 44 "the rest of the 21-cell blue field"
    expect_cell 3 22 '' "" "" "nothing after the field"
    tmux -S "$socket" send-keys Enter
    if finish; then
      expect_text 7 3 'Card Name is : ABC D                ' "report with the new name"
      expect_done_below 23
      checks=$((checks + 1))
      name=$(dd if="$work/GAME.SMC" bs=1 skip=$((0x7FC0)) count=21 2>/dev/null)
      [ "$name" = "ABC D                " ] || fail "name in the image: expected 'ABC D' and 16 blanks, got '$name'"
    fi
  fi
  [ "$failures" -eq "$before" ] || show_screen
fi

if begin_case "name editor /N, 21 keys end the input"; then
  before=$failures
  reset_work
  start_pane 80 30 C.UTF-8 "" /n game.smc
  if wait_for 'Input The Name'; then
    tmux -S "$socket" send-keys -l 'ABCDEFGHIJKLMNOPQRSTU'
    if finish; then
      expect_text 7 3 'Card Name is : ABCDEFGHIJKLMNOPQRSTU' "21 characters, no Enter needed"
      expect_done_below 23
    fi
  fi
  [ "$failures" -eq "$before" ] || show_screen
fi

# Typed as UTF-8, as an input method gives it: stored as Big5 (ETen's rows for the kana), é left
# out (Big5 has none), and Backspace takes the last character back whole.
if begin_case "name editor /M, UTF-8 typed under zh_TW.UTF-8"; then
  before=$failures
  reset_work
  start_pane 80 30 zh_TW.UTF-8 "" /M GAME.SMC
  if wait_for 'Input The Name'; then
    tmux -S "$socket" send-keys -l '中字'
    tmux -S "$socket" send-keys BSpace
    tmux -S "$socket" send-keys -l '文éぁ'
    wait_for '中文ぁ'
    capture
    expect_cell 2 1 'I' 95 "" "editor prompt in light magenta"
    expect_cell 3 1 '中' 97 44 "first Big5 glyph over columns 1-2"
    expect_cell 3 3 '文' 97 44 "second Big5 glyph over columns 3-4"
    expect_cell 3 5 'ぁ' 97 44 "ETen kana over columns 5-6"
    expect_run 3 7 21 ' ' "" 44 "the rest of the field blank blue"
    expect_cell 3 22 '' "" "" "nothing after the field"
    tmux -S "$socket" send-keys Enter
    if finish; then
      expect_text 7 3 '卡帶名稱為   : 中文ぁ' "report with the Big5 name"
      expect_done_below 23
      checks=$((checks + 1))
      bytes=$(od -An -tx1 -j $((0x7FC0)) -N 7 "$work/GAME.SMC" | tr -d ' \n')
      [ "$bytes" = a4a4a4e5c6e720 ] || fail "name bytes in the image: expected a4a4a4e5c6e720, got $bytes"
    fi
  fi
  [ "$failures" -eq "$before" ] || show_screen
fi

# The editors in the other language: /N under zh_TW, /M in English on a UTF-8 terminal, where 中
# is stored as its Big5 bytes (shown in code page 437), é (not in Big5) and a stray byte are not.
# language | command | hex key bytes | report line expected | name bytes expected in the image
editor_cases=(
  "zh_TW.UTF-8|/N|41 1b 42 0d|卡帶名稱為   : AB|4142202020"
  "C.UTF-8|/M|41 e4 b8 ad c3 a9 82 0d|Card Name is : Aññ|41a4a42020"
)
for entry in "${editor_cases[@]}"; do
  IFS='|' read -r lang command keys report_line name_bytes <<<"$entry"
  begin_case "name editor $command, $lang" || continue
  before=$failures
  reset_work
  start_pane 80 30 "$lang" "" "$command" GAME.SMC
  if wait_for 'Input The Name'; then
    # shellcheck disable=SC2086
    tmux -S "$socket" send-keys -H $keys
    if finish; then
      expect_text 7 3 "$report_line" "report with the new name"
      expect_done_below 23
      checks=$((checks + 1))
      bytes=$(od -An -tx1 -j $((0x7FC0)) -N 5 "$work/GAME.SMC" | tr -d ' \n')
      [ "$bytes" = "$name_bytes" ] || fail "name bytes in the image: expected $name_bytes, got $bytes"
    fi
  fi
  [ "$failures" -eq "$before" ] || show_screen
done

# --- Names that hold control bytes or ETen's extension rows --------------------------------------

# put_name FILE HEX...: the 21 bytes of the name field at 7FC0h.
put_name() {
  local file=$1
  shift
  printf "$(printf '\\x%s' "$@")" | dd of="$file" bs=1 seek=$((0x7FC0)) conv=notrunc 2>/dev/null
}

# Every byte 01 to 1F and 7F (00 ends a name) over two images: each shows as its code page 437
# glyph in one cell, and the window keeps its frame and rows.
# image | hex bytes of the name | glyphs expected
control_names=(
  "CTLA.SMC|01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15|☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§"
  "CTLB.SMC|16 17 18 19 1a 1b 1c 1d 1e 1f 7f 0a 0d 20 20 20 20 20 20 20 20|▬↨↑↓→←∟↔▲▼⌂◙♪"
)
for lang in C.UTF-8 zh_TW.UTF-8; do
  for entry in "${control_names[@]}"; do
    IFS='|' read -r image name_hex glyphs <<<"$entry"
    begin_case "control bytes in the card name, $image, $lang" || continue
    before=$failures
    reset_work
    cp "$work/GAME.SMC" "$work/$image"
    # shellcheck disable=SC2086
    put_name "$work/$image" $name_hex
    start_pane 80 30 "$lang" "" "$image"
    if finish; then
      if [ "$lang" = C.UTF-8 ]; then
        expect_text 7 3 "Card Name is : $glyphs" "the name's bytes as glyphs"
        expect_text 8 3 'File Mode is : Normal ROM' "the next line on its own row"
        expect_cell 7 1 '║' 97 44 "left edge of the name's row"
        for row in 2 4 7 8 12 16 20; do expect_cell "$row" 65 '║' 97 44 "right edge in its column"; done
        expect_cell 21 1 '╚' 97 44 "bottom border on row 21"
        expect_run 21 2 64 '═' 97 44 "bottom border unbroken"
        expect_run 20 5 54 '█' 93 44 "the bar on row 20"
      else
        expect_text 7 3 "卡帶名稱為   : $glyphs" "the name's bytes as glyphs"
        expect_cell 7 1 '║' 97 44 "left edge of the name's row"
        for row in 2 4 7 8 12 16 20; do expect_cell "$row" 65 '║' 97 44 "right edge in its column"; done
        expect_cell 21 1 '╚' 97 44 "bottom border on row 21"
        expect_run 20 5 54 '█' 93 44 "the bar on row 20"
      fi
      expect_done_below 23
      # The transcript shows the same: the name on its row, the frame whole.
      transcript=$(cd "$work" && env -u LC_ALL -u LC_CTYPE LANG=$lang "$ctlx" "$image")
      checks=$((checks + 1))
      line=$(sed -n 21p <<<"$transcript")
      [ "${line:0:1}" = '╚' ] || fail "transcript: the bottom border is not on row 21: '$line'"
      grep -qF -- "$glyphs" <<<"$(sed -n 7p <<<"$transcript")" || fail "transcript: row 7 lacks the glyphs"
    fi
    [ "$failures" -eq "$before" ] || show_screen
  done
done

# ETen's kana, circled numbers and Cyrillic: the characters themselves, two columns each.
if begin_case "ETen extension rows in the card name"; then
  before=$failures
  reset_work
  cp "$work/GAME.SMC" "$work/ETEN.SMC"
  put_name "$work/ETEN.SMC" c6 e7 c7 7c c6 a1 c6 a2 c8 54 20 20 20 20 20 20 20 20 20 20 20
  start_pane 80 30 zh_TW.UTF-8 "" ETEN.SMC
  if finish; then
    expect_cell 7 18 'ぁ' 97 44 "small hiragana a (C6E7) over columns 18-19"
    expect_cell 7 20 'ア' 97 44 "katakana a (C77C) over columns 20-21"
    expect_cell 7 22 '①' 97 44 "circled one (C6A1) in column 22"
    expect_cell 7 23 ' ' "" 44 "and its second column blank"
    expect_cell 7 24 '②' 97 44 "circled two (C6A2) two columns on"
    expect_cell 7 26 'Я' 97 44 "Cyrillic Ya (C854) two columns on"
    expect_cell 7 65 '║' 97 44 "right edge in its column"
    expect_done_below 23
  fi
  [ "$failures" -eq "$before" ] || show_screen
fi

# Regression: the 23 Big5 small forms (U+FE50..FE6B) were drawn as narrow glyphs padded with a
# blank, so that each pushed the window's right edge one column out. Ten to a card name, in three
# images.
small_forms=(a14d a14f a151 a152 a153 a154 a17d a17e a1a1 a1a2 a1a3 a1a4 a1cc a1cd a1ce a1de a1df a1e0
  a1e1 a1e2 a24c a24d a24e)
for first in 0 10 20; do
  begin_case "Big5 small forms $((first + 1)) to $((first + 10 > 23 ? 23 : first + 10)) in the card name" || continue
  before=$failures
  reset_work
  cp "$work/GAME.SMC" "$work/SMALL.SMC"
  bytes=()
  for code in "${small_forms[@]:first:10}"; do bytes+=("${code:0:2}" "${code:2:2}"); done
  while [ ${#bytes[@]} -lt 21 ]; do bytes+=(20); done
  put_name "$work/SMALL.SMC" "${bytes[@]}"
  start_pane 80 30 zh_TW.UTF-8 "" SMALL.SMC
  if finish; then
    column=18
    for code in "${small_forms[@]:first:10}"; do
      glyph=$(printf "\\x${code:0:2}\\x${code:2:2}" | iconv -f BIG5 -t UTF-8)
      expect_cell 7 "$column" "$glyph" 97 44 "small form $code over columns $column-$((column + 1))"
      column=$((column + 2))
    done
    for row in 6 7 8; do expect_cell "$row" 65 '║' 97 44 "right edge in column 65"; done
    expect_done_below 23
  fi
  [ "$failures" -eq "$before" ] || show_screen
done

# A file name in UTF-8 shows as its characters (it showed as code page 437 glyphs: ゲーム.smc as
# πé▓πâ╝πâá.SMC), and the columns its bytes take beyond its width are made up after it, so that
# the frame keeps its right edge in column 65; in the terminal and in the transcript alike.
# name | locale | text of the File Name line | column where the line's label starts | characters in the piped row
utf8_names=(
  "ゲーム.smc|C.UTF-8|File Name is : ゲーム.SMC|3|62"
  "café.smc|C.UTF-8|File Name is : CAFé.SMC|3|65"
  "ゲーム.smc|zh_TW.UTF-8|來源檔名為   : ゲーム.SMC|3|57"
)
for entry in "${utf8_names[@]}"; do
  IFS='|' read -r name lang line_text label_column piped_length <<<"$entry"
  begin_case "UTF-8 file name $name under $lang" || continue
  before=$failures
  reset_work
  cp "$work/GAME.SMC" "$work/$name"
  start_pane 80 30 "$lang" "" "$name"
  if finish; then
    expect_text 5 "$label_column" "$line_text" "the file name line"
    for row in 4 5 6; do expect_cell "$row" 65 '║' 97 44 "right edge in column 65"; done
    expect_run 5 40 64 ' ' "" 44 "blanks after the name up to the frame"
    expect_done_below 23
  fi
  [ "$failures" -eq "$before" ] || show_screen
  piped=$(cd "$work" && env -u LC_ALL -u LC_CTYPE LANG="$lang" "$ctlx" "$name" | sed -n 5p)
  checks=$((checks + 1))
  [[ "$piped" == "║ $line_text"*"║" ]] || fail "piped File Name row: '$piped'"
  checks=$((checks + 1))
  [ "${#piped}" -eq "$piped_length" ] ||
    fail "piped File Name row has ${#piped} characters, expected $piped_length (its right edge out of column 65)"
done

# --- Live drawing: a large conversion shows its window while it runs ------------------------------

if begin_case "live drawing of a large conversion"; then
  before=$failures
  reset_work
  cp "$work/GAME.SMC" "$work/BIG.SMC"
  truncate -s 512M "$work/BIG.SMC"   # sparse: the conversion still reads and writes all 512 MiB
  # The copy takes a fraction of a second: on a busy machine the look may come after its end, so
  # the run is made again, up to three times, until one is seen mid-run.
  for attempt in 1 2 3; do
    rm -f "$work/BIG.SWC"
    start_pane 80 30 C.UTF-8 "" /C BIG.SMC BIG.SWC
    wait_for 'Converting Image File' || break
    capture
    grep -qF 'CTLX-DONE' <<<"$PLAIN" || break
    [ "$attempt" = 3 ] || wait_for 'CTLX-DONE-'
  done
  if grep -qF 'Converting Image File' <<<"$PLAIN"; then
    checks=$((checks + 1))
    grep -qF 'CTLX-DONE' <<<"$PLAIN" && fail "the run had ended already in three runs: nothing seen mid-run"
    expect_cell 1 1 '╔' 97 44 "the window, mid-run"
    expect_text 4 3 'Information Access 100% !!' "the report, mid-run"
    expect_text 19 5 'Converting Image File : MGD FORMAT ===> SWC FORMAT !!' "the heading, mid-run"
    expect_cell 20 4 '║' 97 44 "the bar's frame, mid-run"
    # The bar's cells come in its last 50 blocks; until then it shows empty, light shade.
    expect_cell 20 54 '░' 97 44 "the bar's last cell still empty"
    if finish; then
      expect_run 20 5 54 '█' 93 44 "the bar full at the end"
      expect_text 20 58 '(100%)' "the end mark"
      expect_done_below 23
    fi
  fi
  [ "$failures" -eq "$before" ] || show_screen
  extra_cleanup+=("$work/BIG.SMC" "$work/BIG.SWC")
fi

# --- A disk prompt: a part missing on drive A: ----------------------------------------------------

for lang in C.UTF-8 zh_TW.UTF-8; do
  begin_case "disk prompt, $lang" || continue
  reset_work
  mkdir "$work/floppy"
  "$ctlx" /S2 "$work/GAME.SWC" "$work/floppy/PART.1" >/dev/null
  mv "$work/floppy/PART.3" "$work/PART.3"
  start_pane 80 30 "$lang" "CTLX_DRIVE_A=$work/floppy" /J A:PART.1 JOINED.SMC
  before=$failures
  if [ "$lang" = C.UTF-8 ]; then prompt='File [A:PART.3        ] Not Found ! Change Disk !! Hit a Key !'
  else prompt='檔案 [A:PART.3        ] 找不到 !! 換磁片 !! 按任意鍵繼續 !!'; fi
  if wait_for "$prompt"; then
    capture
    expect_text 18 3 "$prompt" "disk prompt on the progress row"
    # The disk is changed: the part is there now, and a key goes on.
    mv "$work/PART.3" "$work/floppy/PART.3"
    tmux -S "$socket" send-keys x
    if finish; then
      if [ "$lang" = C.UTF-8 ]; then result='Joining Image File Success !!'; else result='合併檔案成功 !!'; fi
      expect_text 19 3 "$result" "join result"
      expect_done_below 23
      checks=$((checks + 1))
      cmp -s -i 512 "$work/JOINED.SMC" "$work/GAME.SWC" || fail "the joined image's data differ from the original"
    fi
  fi
  [ "$failures" -eq "$before" ] || show_screen
done

# --- zh_TW.BIG5: the terminal gets Big5 bytes -----------------------------------------------------

if begin_case "Big5 locale"; then
  reset_work
  # The title's 版本 and the frame's corner, as Big5 bytes.
  big5_title=$(printf '%s' '版本' | iconv -f UTF-8 -t BIG5 | od -An -tx1 | tr -d ' \n')
  if command -v script >/dev/null; then
    (cd "$work" && env -u LC_ALL -u LC_CTYPE LANG=zh_TW.BIG5 TERM=xterm \
      script -q -e -c "$ctlx GAME.SMC" /dev/null >"$work/typescript" 2>&1 </dev/null)
    status=$?
    checks=$((checks + 1))
    [ "$status" -eq 0 ] || fail "exit status under zh_TW.BIG5: expected 0, got $status"
    hex=$(od -An -tx1 -v "$work/typescript" | tr -d ' \n')
    checks=$((checks + 1))
    grep -q "$big5_title" <<<"$hex" || fail "the terminal did not receive the title's Big5 bytes $big5_title"
    grep -q 'f9dd' <<<"$hex" || fail "the terminal did not receive the Big5 corner glyph F9 DD"
    utf8_title=$(printf '%s' '版本' | od -An -tx1 | tr -d ' \n')
    grep -q "$utf8_title" <<<"$hex" && fail "the terminal received the title as UTF-8"
  fi
  (cd "$work" && env -u LC_ALL -u LC_CTYPE LANG=zh_TW.BIG5 "$ctlx" GAME.SMC >"$work/transcript")
  status=$?
  checks=$((checks + 1))
  [ "$status" -eq 0 ] || fail "exit status of the piped run: expected 0, got $status"
  decoded=$(iconv -f BIG5 -t UTF-8 <"$work/transcript" 2>&1)
  checks=$((checks + 1))
  grep -q '取得檔案資訊百分率 100% !!' <<<"$decoded" || fail "the piped transcript is not Big5 text: $decoded"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures of $checks checks failed"
  exit 1
fi
[ "$cases_made" -gt 0 ] || { echo "no case is this run's to make (shard $shard_index of $shard_count, CASES '${CASES:-}')"; exit 1; }
echo "terminal command checks passed ($checks checks in $cases_made cases)"
