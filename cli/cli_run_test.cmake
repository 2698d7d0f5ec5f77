# Runs the built sigrove-cli (under Wine for the Windows build) as a script would, and checks its lines
# and exit codes.   cmake -DCLI=<exe> [-DEMULATOR=<runner>] -DWORK=<scratch folder> -P cli_run_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/report.pdf" "%PDF-1.7\n")
# A GIF's header then its screen size: binary bytes, as in any real picture ("GIF89a" alone is text).
string(ASCII 1 gifsize)
set(gifbytes "GIF89a${gifsize}${gifsize}")
file(WRITE "${WORK}/файл 📄.gif" "${gifbytes}")
file(WRITE "${WORK}/notes.txt" "hello\n")
string(ASCII 1 2 noise)
file(WRITE "${WORK}/noise.bin" "${noise}")
file(WRITE "${WORK}/list.txt" "report.pdf\r\nфайл 📄.gif\n")
# A list saved by a Windows editor starts with a byte-order mark: no part of the first path.
string(ASCII 239 187 191 bom)
file(WRITE "${WORK}/bom.txt" "${bom}report.pdf\n")
# A tree with a link back up to its top, and one to a folder elsewhere: never followed, never reported.
file(MAKE_DIRECTORY "${WORK}/tree/sub")
file(WRITE "${WORK}/tree/sub/a.pdf" "%PDF-1.7\n")
file(CREATE_LINK ".." "${WORK}/tree/sub/up" SYMBOLIC)
file(CREATE_LINK "${WORK}" "${WORK}/tree/work" SYMBOLIC)

set(failures 0)
function(expect_run name code)
  cmake_parse_arguments(E "" "INPUT;OUT;ERR" "ARGS" ${ARGN})
  set(input_args)
  if(E_INPUT)
    set(input_args INPUT_FILE "${WORK}/${E_INPUT}")
  endif()
  execute_process(COMMAND ${EMULATOR} "${CLI}" ${E_ARGS} WORKING_DIRECTORY "${WORK}" ${input_args}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(ok TRUE)
  if(NOT rc STREQUAL code)
    set(ok FALSE)
  endif()
  if(DEFINED E_OUT AND NOT out STREQUAL E_OUT)
    set(ok FALSE)
  endif()
  if(DEFINED E_ERR AND NOT err MATCHES "${E_ERR}")
    set(ok FALSE)
  endif()
  if(NOT ok)
    message(SEND_ERROR "${name}: exit ${rc} (wanted ${code})\n--- stdout:\n${out}--- stderr:\n${err}")
  endif()
endfunction()

set(pdf "pdf\tPortable Document Format\treport.pdf\n")
set(gif "gif\tGraphics Interchange Format\tфайл 📄.gif\n")
expect_run("identified" 0 ARGS report.pdf "файл 📄.gif" OUT "${pdf}${gif}" ERR "^$")
expect_run("text and unknown" 1 ARGS notes.txt noise.bin report.pdf
           OUT "txt\tText document\tnotes.txt\nUnknown\tUnknown\tnoise.bin\n${pdf}")
expect_run("missing" 3 ARGS report.pdf missing.bin OUT "${pdf}" ERR "sigrove-cli: missing.bin: The file does not exist")
expect_run("no path" 2 OUT "" ERR "Usage: sigrove-cli")
expect_run("bad option" 2 ARGS --nope report.pdf OUT "" ERR "unknown option '--nope'")
expect_run("paths from stdin" 0 ARGS - INPUT list.txt OUT "${pdf}${gif}")
expect_run("byte-order mark before the first path" 0 ARGS - INPUT bom.txt OUT "${pdf}")
# Standard input that cannot be read is said, with status 3, never taken for its end.
set(run "${CLI}" -)
if(EMULATOR)
  set(run ${EMULATOR} ${run})
endif()
execute_process(COMMAND sh -c "\"$@\" < ." sh ${run} WORKING_DIRECTORY "${WORK}" TIMEOUT 60
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "3" OR NOT err MATCHES "sigrove-cli: -: standard input could not be read")
  message(SEND_ERROR "standard input a folder: exit ${code} (wanted 3)\n--- stderr:\n${err}")
endif()
# A line too long for any path is skipped and said; the paths after it are identified.
string(REPEAT "x" 1000 kilo)
string(REPEAT "${kilo}" 200 long_line)
file(WRITE "${WORK}/long.txt" "${long_line}\nreport.pdf\n")
expect_run("over-long line" 3 ARGS - INPUT long.txt OUT "${pdf}" ERR "sigrove-cli: -: a line of standard input longer than any path")
# A slow producer: what is answered is written before the run waits for the next line. The producer holds
# its second line back until the first answer is in the file (at most 60 s, then it notes that it gave up).
file(REMOVE "${WORK}/slow.out" "${WORK}/late")
execute_process(COMMAND sh -c "{ echo report.pdf; i=0; while [ ! -s slow.out ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done; [ -s slow.out ] || touch late; echo notes.txt; } | \"$@\" - > slow.out"
                sh ${run} WORKING_DIRECTORY "${WORK}" TIMEOUT 120)
file(READ "${WORK}/slow.out" out)
if(EXISTS "${WORK}/late" OR NOT out STREQUAL "${pdf}txt\tText document\tnotes.txt\n")
  message(SEND_ERROR "slow producer: the first answer was not written while the run waited for input\n${out}")
endif()
if(EMULATOR)
  set(sep "\\")
else()
  set(sep "/")
endif()
expect_run("links to folders" 0 ARGS -r tree OUT "pdf\tPortable Document Format\ttree${sep}sub${sep}a.pdf\n" ERR "^$")
string(REPEAT "x" 300 long)
expect_run("name too long" 3 ARGS ${long} OUT "" ERR "sigrove-cli: x+: The path is too long\n$")
find_program(PYTHON3 python3)
if(PYTHON3)
  execute_process(COMMAND ${PYTHON3} -c "import socket; socket.socket(socket.AF_UNIX).bind('socket')"
                  WORKING_DIRECTORY "${WORK}")
  expect_run("socket" 3 ARGS socket OUT "" ERR "sigrove-cli: socket: The path is not a regular file\n$")
endif()

# --fix-extensions: a GIF named .png gets its own name; a second run finds nothing to fix; one whose name is
# taken stays, with status 3.
file(MAKE_DIRECTORY "${WORK}/fix")
file(WRITE "${WORK}/fix/anim.png" "${gifbytes}")
file(WRITE "${WORK}/fix/still.png" "${gifbytes}")
file(WRITE "${WORK}/fix/still.gif" "%PDF-1.7\n")
set(anim "gif\tGraphics Interchange Format\tfix${sep}anim.png\n")
set(still "gif\tGraphics Interchange Format\tfix${sep}still.png\n")
expect_run("fix, dry run" 0 ARGS --fix-extensions --dry-run fix${sep}anim.png
           OUT "${anim}would rename\tfix${sep}anim.png\tfix${sep}anim.gif\n" ERR "^$")
expect_run("fix" 0 ARGS --fix-extensions fix${sep}anim.png OUT "${anim}renamed\tfix${sep}anim.png\tfix${sep}anim.gif\n")
expect_run("fixed already" 3 ARGS --fix-extensions fix${sep}anim.png ERR "anim.png: The file does not exist")
expect_run("fix, name taken" 3 ARGS --fix-extensions fix${sep}still.png OUT "${still}"
           ERR "^sigrove-cli: fix.still.png: not renamed: still.gif already exists\r?\n$")
file(READ "${WORK}/fix/still.gif" kept)
if(NOT kept STREQUAL "%PDF-1.7\n" OR NOT EXISTS "${WORK}/fix/anim.gif" OR NOT EXISTS "${WORK}/fix/still.png")
  message(SEND_ERROR "fix: the files are not as they should be")
endif()

# A reader that goes away: the run stops at once with status 4 and one line on stderr (natively with
# SIGPIPE ignored, as a parent may leave it; by default the signal ends the run, as for any Unix tool).
file(MAKE_DIRECTORY "${WORK}/many")
foreach(i RANGE 4000)
  file(WRITE "${WORK}/many/a file with a name long enough to fill the pipe sooner ${i}.pdf" "%PDF-")
endforeach()
set(run "${CLI}" -r many)
if(EMULATOR)
  set(run ${EMULATOR} ${run})
endif()
execute_process(COMMAND sh -c "trap '' PIPE; { \"$@\"; echo $? > status; } | head -c 1" sh ${run}
                WORKING_DIRECTORY "${WORK}" TIMEOUT 60 OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ "${WORK}/status" code)
string(STRIP "${code}" code)
if(NOT code STREQUAL "4" OR NOT err MATCHES "^sigrove-cli: cannot write the output: the reader has gone \\(broken pipe\\)\r?\n$")
  message(SEND_ERROR "closed pipe: exit ${code} (wanted 4)\n--- stderr:\n${err}")
endif()

# Any number of jobs writes the same bytes, diagnostics in the same places among the lines, with the same
# status: over a tree of nested folders, links, a socket, files of every kind and thousands of names.
foreach(jobs 1 4)
  set(run "${CLI}" -j ${jobs} -r .)
  if(EMULATOR)
    set(run ${EMULATOR} ${run})
  endif()
  execute_process(COMMAND sh -c "\"$@\" 2>&1" sh ${run} WORKING_DIRECTORY "${WORK}" TIMEOUT 60
                  RESULT_VARIABLE code${jobs} OUTPUT_VARIABLE out${jobs})
endforeach()
string(LENGTH "${out1}" size)
if(NOT code1 STREQUAL code4 OR NOT out1 STREQUAL out4 OR size LESS 300000)
  message(SEND_ERROR "-j 4 differs from -j 1: exit ${code4} and ${code1}, sizes of the output in bytes follow")
  string(LENGTH "${out4}" size4)
  message(SEND_ERROR "${size4} and ${size}")
endif()

# Few descriptors (a hard limit the run cannot raise): a file that cannot be read (a pipe) lets go of its
# folder at once, and waiting files hold no more folders open than the descriptors allow, so many jobs
# say exactly what one job says, with no "Too many open files". Linux only (prlimit and pipes).
find_program(PRLIMIT prlimit)
if(NOT EMULATOR AND PRLIMIT AND CMAKE_HOST_UNIX)
  execute_process(COMMAND sh -c "mkdir -p pipes && cd pipes && for i in $(seq -w 1 1500); do mkdir -p d$i && mkfifo d$i/p; done"
                  WORKING_DIRECTORY "${WORK}")
  foreach(jobs 1 2 256)
    execute_process(COMMAND "${PRLIMIT}" --nofile=64:64 "${CLI}" -j ${jobs} -r pipes WORKING_DIRECTORY "${WORK}"
                    TIMEOUT 120 RESULT_VARIABLE pcode${jobs} OUTPUT_VARIABLE pout${jobs} ERROR_VARIABLE perr${jobs})
  endforeach()
  foreach(jobs 2 256)
    if(NOT pcode${jobs} STREQUAL pcode1 OR NOT pout${jobs} STREQUAL pout1 OR NOT perr${jobs} STREQUAL perr1
       OR perr${jobs} MATCHES "Too many open files")
      string(SUBSTRING "${perr${jobs}}" 0 400 head)
      message(SEND_ERROR "pipes with few descriptors: -j ${jobs} differs from -j 1 (exit ${pcode${jobs}} and ${pcode1})\n${head}")
    endif()
  endforeach()
endif()
