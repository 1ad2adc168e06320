#!/usr/bin/env bash
# Self-test of the DSP tool stand-in, without the library: command lines built
# by hand exactly as the design suite builds them, run through /bin/sh -c in a
# throw-away folder; the generated HDL is simulated with GHDL and with Icarus
# Verilog, and the Tcl it leaves is read back the way the suite reads it.
set -u

tool=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd -P)
repo=$(CDPATH='' cd -- "$tool/../.." && pwd -P)
for program in octave-cli ghdl iverilog vvp tclsh setsid; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "selftest: $program is missing; scripts/install-deps installs it" >&2
    exit 1
  fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/brindle-selftest.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# The tool reports canonical paths.
work=$(cd "$work" && pwd -P)
unset BRINDLE_STANDIN_FAULT BRINDLE_STANDIN_SLEEP BRINDLE_STANDIN_EDIT_COEFFICIENTS BRINDLE_STANDIN_DEBUG

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failures=$((failures + 1))
  fi
}
same() { [ "$1" = "$2" ] || { printf '  got:      %s\n  expected: %s\n' "$1" "$2"; return 1; }; }
holds() { case $1 in *"$2"*) return 0 ;; esac; printf '  %s\n  does not hold: %s\n' "$1" "$2"; return 1; }
absent() { [ ! -e "$1" ] && [ ! -L "$1" ]; }

# --- command lines as the suite builds them ---------------------------------
# Inside a MATLAB literal a quote is doubled; inside the shell's double quotes
# $ ` " \ get a back slash; a launcher path with special characters is quoted.
matlab_string() { local q="'"; printf '%s' "${1//$q/$q$q}"; }
shell_dq() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\$/\\\$}
  s=${s//\`/\\\`}
  s=${s//\"/\\\"}
  printf '%s' "$s"
}
shell_word() {
  local q="'"
  case $1 in
    *[!A-Za-z0-9_./-]*) printf "'%s'" "${1//$q/$q\\$q$q}" ;;
    *) printf '%s' "$1" ;;
  esac
}
settings() {  # FOLDER LANGUAGE TESTBENCH(0|1)
  local s="struct('Family', 'Lumera7', 'Device', 'qd7l585t', 'Speed', '-3', 'Package', 'bga1157'"
  s+=", 'SynthesisTool', 'KVS', 'SynthesisLanguage', '$2', 'SynthesisStrategy', 'Calder Synthesis Defaults'"
  s+=", 'ImplementationStrategy', 'Calder Implementation Defaults', 'TargetDirectory', '$(matlab_string "$1")'"
  s+=", 'batchMode', '1'"
  [ "$3" = 1 ] && s+=", 'testbench', '1'"
  printf '%s' "$s, 'BrindleSubModule', '1')"
}
command_line() {  # FOLDER ENTRY
  local code=" cd '$(matlab_string "$1")';$2)"
  printf '%s' "$(shell_word "$tool/brindle")   -r \"$(shell_dq "$code")\""
}
create_entry() { printf '%s' " tvCreateDesignForPA('$(matlab_string "$2")', $3, $(settings "$1" "$4" 0)"; }
open_entry() { printf '%s' " tvOpenDesignForPA('$(matlab_string "$2")', $(settings "$1" "$3" 0)"; }
generate_entry() { printf '%s' " tvGenerateForPA('$(matlab_string "$2")', $(settings "$1" "$3" "$4")"; }
launch() {  # FOLDER ENTRY; sets rc, out, err
  (cd "$1" && /bin/sh -c "$(command_line "$1" "$2")") >"$work/out" 2>"$work/err"
  rc=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

readback() { tclsh "$tool/readback.tcl" "$@"; }

# --- simulation of a .simset, in its order ----------------------------------
simulate() {  # LANGUAGE SIMSET TOP; output in $work/sim.log
  local files=() file status
  mapfile -t files <"$2"
  rm -rf "$work/sim" && mkdir "$work/sim"
  if [ "$1" = VHDL ]; then
    (
      cd "$work/sim" || exit 1
      for file in "${files[@]}"; do
        ghdl -a --std=08 "$file" || exit 1
      done
      ghdl -e --std=08 "$3" && ghdl -r --std=08 "$3"
    ) >"$work/sim.log" 2>&1
  else
    # iverilog copies source paths unquoted into its output, which vvp cannot
    # read back when they hold a double quote: compile from the list's folder.
    local folder
    folder=$(dirname -- "$2")
    files=("${files[@]#"$folder/"}")
    (
      cd "$folder" || exit 1
      iverilog -Wall -o "$work/sim/sim.vvp" -s "$3" "${files[@]}" && vvp -n "$work/sim/sim.vvp"
    ) >"$work/sim.log" 2>&1
  fi
  status=$?
  grep -E 'PASS|FAIL' "$work/sim.log" | sed 's/^/  /'
  return $status
}
sim_passes() {
  simulate "$@" && grep -q "PASS: $3" "$work/sim.log" && return 0
  tail -n 5 "$work/sim.log" | sed 's/^/  /'
  return 1
}
sim_fails() { ! simulate "$@" && grep -q "FAIL: $3" "$work/sim.log"; }
# Flips the top bit of expected output 5 in a test bench.
corrupt_expected() {
  sed -i -e '/constant EXPECTED/,$ { /^    5 => "/ { s/"0/"x/; s/"1/"0/; s/"x/"1/ } }' \
         -e "/expected\\[5\\] = / { s/'b0/'bx/; s/'b1/'b0/; s/'bx/'b1/ }" "$1"
}

# --- a VHDL source: create, generate with test bench, simulate ---------------
d=$work/vhdl/filt
mkdir -p "$d/brindle"
echo "keep me" >"$work/outside.txt"
# Generated files are written afresh, never through a link planted in their place.
ln -s "$work/outside.txt" "$d/brindle/filt.vhd"
started=$(date +%s%N)
launch "$d" "$(create_entry "$d" filt 0 VHDL)"
check "create: exit status 0" same "$rc" 0
check "create: model written" grep -qx 'model = fir' "$d/filt.mdl"
created='Created the model filt.mdl: FIR filter of 15 taps, 12-bit input, 8-bit coefficients, 16-bit output'
check "create: what was done on stdout and in the log, nothing to act on in the callback" \
  same "$out|$(cat "$d/filt_brindle.log")|$(readback callback "$d/qspaintcallback.tcl")" "$created|$created|tcl: agrees"
check "create: ProjectGeneration.tcl sources" same "$(readback var "$d/ProjectGeneration.tcl" language)" VHDL
launch "$d" "$(generate_entry "$d" filt.mdl VHDL 1)"
check "generate VHDL: exit status 0, nothing on stderr" same "$rc/$err" "0/"
check "generate VHDL: simulation list in compile order" same "$(cat "$d/brindle/filt.simset")" \
  "$(printf '%s\n' "$d/brindle/filt.vhd" "$d/brindle/filt_stub.vhd" "$d/brindle/filt_tb.vhd")"
check "generate VHDL: the stub wraps the filter" grep -q '^  core : entity work.filt$' "$d/brindle/filt_stub.vhd"
check "generate VHDL: template declares the component" grep -q '^component filt$' "$d/brindle/filt.vho"
check "generate VHDL: planted link replaced, its target untouched" \
  test ! -L "$d/brindle/filt.vhd" -a "$(cat "$work/outside.txt")" = "keep me"
check "generate VHDL: IP script read as the suite reads it" same "$(readback ips "$d/brindle/merrow_ip.tcl")" \
  "$(printf '%s\n' 'tarvon.com:ip:dsp_mult:1.2 filt_mult A_Width=12 B_Width=8 Output_Width=20 Pipeline_Stages=1 Multiplier_Type=Auto' \
                   'tarvon.com:ip:dsp_fifo:2.0 filt_fifo Data_Width=12 Depth=32 Memory_Type=Distributed')"
check "generate VHDL: progress on stdout and in the log, an empty callback" same \
  "$(grep -c 'Test bench filt_tb checks 346 outputs' <<<"$out")/$(grep -c 'Test bench filt_tb checks 346 outputs' "$d/filt_brindle.log")/$(wc -c <"$d/qspaintcallback.tcl")" "1/1/0"
check "GHDL: the test bench passes" sim_passes VHDL "$d/brindle/filt.simset" filt_tb
check "generate: the model's waves, one sample per cycle of the test bench" same \
  "$(sed -n '5,9p' "$d/brindle/filt.wfv" | cut -d';' -f1-4 | tr '\n' ' ')|$(grep -c '^[0-9]* 4 ' "$d/brindle/filt.wfv")" \
  "/filt/clk;1;0;0 /filt/din_valid;1;0;0 /filt/din;12;0;1 /filt/dout_valid;1;0;0 /filt/dout;16;0;1 |$(($(grep -c . "$d/brindle/filt.wfv") / 4 - 2))"
echo "     (create + generate + simulate took $((($(date +%s%N) - started) / 1000000)) ms)"
corrupt_expected "$d/brindle/filt_tb.vhd"
check "GHDL: a wrong expected output fails the simulation" sim_fails VHDL "$d/brindle/filt.simset" filt_tb

# --- a Verilog source with a hostile name and folder, from an imported model --
d="$work/we ird \$dir \"q\" 'x' {b} [c]"
name="It's a \$Filt"
mkdir -p "$d"
cp "$repo/examples/fir_lowpass.mdl" "$d/$name.slx"
launch "$d" "$(create_entry "$d" "$name" 1 VERILOG)"
check "import .slx: logged, HDL name mapped, nothing in the callback" same \
  "$(cat "$d/${name}_brindle.log")|$(readback callback "$d/qspaintcallback.tcl")" \
  "$(printf '%s\n' "Imported the model $name.slx: FIR filter of 11 taps, 16-bit input, 12-bit coefficients, 18-bit output" \
                   "The HDL name of $name is It_s_a_Filt")|tcl: agrees"
check "import: the names arrive unchanged" same \
  "$(readback var "$d/ProjectGeneration.tcl" source_name)|$(readback var "$d/ProjectGeneration.tcl" target_directory)" "$name|$d"
launch "$d" "$(generate_entry "$d" "$name.slx" VERILOG 1)"
check "generate Verilog: exit status 0" same "$rc" 0
check "generate Verilog: files named after the source, list in lower case" same "$(cat "$d/brindle/it's a \$filt.simset")" \
  "$(printf '%s\n' "$d/brindle/$name.v" "$d/brindle/${name}_stub.v" "$d/brindle/${name}_tb.v")"
check "generate Verilog: template instantiates the module" grep -q '^It_s_a_Filt your_instance_name ($' "$d/brindle/$name.veo"
check "generate Verilog: IP module names in lower case" holds "$(readback ips "$d/brindle/merrow_ip.tcl")" \
  "tarvon.com:ip:dsp_fifo:2.0 it_s_a_filt_fifo Data_Width=16 Depth=32 Memory_Type=Distributed"
check "Icarus Verilog: the test bench passes" sim_passes VERILOG "$d/brindle/it's a \$filt.simset" It_s_a_Filt_tb
check "Icarus Verilog: no dump without +vcd, the whole design with it" same \
  "$(find "$work/sim" "$d" -name '*.vcd' | wc -l)|$(cd "$work/sim" && vvp -n sim.vvp "+vcd=$work/sim/d.vcd" | grep -c PASS)|$(grep '^\$scope' "$work/sim/d.vcd" | tr '\n' ' ')" \
  "0|1|\$scope module It_s_a_Filt_tb \$end \$scope module dut \$end \$scope module core \$end "
corrupt_expected "$d/brindle/${name}_tb.v"
check "Icarus Verilog: a wrong expected output fails the simulation" sim_fails VERILOG "$d/brindle/it's a \$filt.simset" It_s_a_Filt_tb

# --- opening for an edit ------------------------------------------------------
d=$work/vhdl/filt
BRINDLE_STANDIN_EDIT_COEFFICIENTS="1, -2, 3" launch "$d" "$(open_entry "$d" filt.mdl VHDL)"
check "edit: the model's coefficients changed, the rest kept" \
  same "$(grep -c . "$d/filt.mdl")/$(grep '^coefficients' "$d/filt.mdl")/$(grep '^output_width' "$d/filt.mdl")" \
  "8/coefficients = 1, -2, 3/output_width = 16"
check "edit: IP script written for 3 taps" holds "$(readback ips "$d/brindle/merrow_ip.tcl")" "Depth=16"

# --- failure modes --------------------------------------------------------------
rm -f "$d/qspaintcallback.tcl"
BRINDLE_STANDIN_FAULT=exit launch "$d" "$(generate_entry "$d" filt.mdl VHDL 1)"
check "fault exit: non-zero, no output, no callback" same "$rc|$out|$err|$(absent "$d/qspaintcallback.tcl" && echo none)" "1|||none"
BRINDLE_STANDIN_FAULT=error launch "$d" "$(generate_entry "$d" filt.mdl VHDL 1)"
check "fault error: exit status 0 and one error line" same "$rc|$(cat "$d/qspaintcallback.tcl")" \
  "0|error {the DSP tool stand-in was told to fail (BRINDLE_STANDIN_FAULT=error)}"
BRINDLE_STANDIN_FAULT=badip launch "$d" "$(open_entry "$d" filt.mdl VHDL)"
check "fault badip: the suite finds only the FIFO, with a depth out of range" same \
  "$(readback ips "$d/brindle/merrow_ip.tcl")" "tarvon.com:ip:dsp_fifo:2.0 filt_fifo Data_Width=12 Depth=5000 Memory_Type=Distributed"

rm -f "$d/qspaintcallback.tcl"
before=$(ls -l --time-style=+%s.%N "$d" "$d/brindle")
# In a session of its own, so that the whole process group can be stopped
# the way an interrupted suite stops the tool (/bin/sh -c stays the parent).
(
  cd "$d" || exit 1
  export BRINDLE_STANDIN_SLEEP=30
  exec setsid /bin/sh -c "$(command_line "$d" "$(generate_entry "$d" filt.mdl VHDL 1)")"
) >/dev/null 2>&1 &
slow=$!
sleep 1
check "fault sleep: still running after a second, nothing written" \
  same "$(kill -0 "$slow" 2>/dev/null && echo running)|$(ls -l --time-style=+%s.%N "$d" "$d/brindle")" "running|$before"
kill -TERM -- "-$slow" 2>/dev/null
wait "$slow" 2>/dev/null
for _ in $(seq 50); do
  kill -0 -- "-$slow" 2>/dev/null || break
  sleep 0.1
done
check "fault sleep: stopped with its process group, it leaves the folder as it was" \
  same "$(kill -0 -- "-$slow" 2>/dev/null && echo running)|$(ls -l --time-style=+%s.%N "$d" "$d/brindle")" "|$before"

# --- a warning: the callback carries it, as a puts line -------------------------
d=$work/narrow
mkdir -p "$d"
sed 's/^output_width = .*/output_width = 10/' "$repo/examples/fir_lowpass.mdl" >"$d/narrow.mdl"
launch "$d" "$(generate_entry "$d" narrow.mdl VHDL 0)"
warning='narrow.mdl: output_width 10 is narrower than input_width 16; the output keeps only the 10 most significant bits of the 32-bit sum'
check "narrow output: warned in the callback, on stdout and in the log" same \
  "$rc|$(readback callback "$d/qspaintcallback.tcl")|$(grep -c "^warning: $warning\$" <<<"$out")|$(tail -n 1 "$d/narrow_brindle.log")" \
  "0|puts: $warning
tcl: agrees|1|warning: $warning"

# --- bad input ------------------------------------------------------------------
d=$work/bad
mkdir -p "$d"
head -n 7 "$repo/examples/fir_lowpass.mdl" >"$d/cut.mdl"
launch "$d" "$(generate_entry "$d" cut.mdl VERILOG 1)"
check "model cut short: exit status 0, clear error, nothing generated" same \
  "$rc|$(readback callback "$d/qspaintcallback.tcl")|$(absent "$d/brindle/cut.v" && echo none)" \
  "0|error: cut.mdl: no \"input_width = ...\" line (the model is cut short or not a FIR model)
tcl: agrees|none"
mkdir "$work/elsewhere"
cp "$repo/examples/fir_lowpass.mdl" "$d/linked.mdl"
ln -s "$work/elsewhere" "$d/brindle"
launch "$d" "$(generate_entry "$d" linked.mdl VHDL 1)"
check "output folder is a link: refused, nothing written through it" same \
  "$(readback callback "$d/qspaintcallback.tcl")|$(ls -A "$work/elsewhere")" \
  "error: $d/brindle is a symbolic link; the DSP tool writes its output only inside the working folder
tcl: agrees|"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
