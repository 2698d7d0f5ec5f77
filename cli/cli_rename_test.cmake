# Runs the built sigrove-cli's renames (under Wine for the Windows build) as a script would, against the disk:
# what the output says was renamed is what was renamed, however the run ends; --undo gives the names back;
# a dry run says what a real run does.
#   cmake -DCLI=<exe> [-DEMULATOR=<runner>] -DWORK=<scratch folder> -P cli_rename_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# A GIF's header and binary bytes: a certain GIF (the header alone reads as text).
string(ASCII 1 2 255 binary)
set(gif "GIF89a${binary}")
set(run "${CLI}")
if(EMULATOR)
  set(run ${EMULATOR} "${CLI}")
  set(sep "\\")
else()
  set(sep "/")
endif()

# Runs sigrove-cli with ARGS in WORK; its exit status, output and diagnostics in <prefix>_code, _out, _err.
function(cli prefix)
  cmake_parse_arguments(E "" "INPUT" "ARGS" ${ARGN})
  set(input_args)
  if(E_INPUT)
    set(input_args INPUT_FILE "${WORK}/${E_INPUT}")
  endif()
  execute_process(COMMAND ${run} ${E_ARGS} WORKING_DIRECTORY "${WORK}" ${input_args} TIMEOUT 300
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${prefix}_code "${code}" PARENT_SCOPE)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
endfunction()

# Files of FOLDER (relative to WORK) whose names end in SUFFIX, in <var>.
function(count_files var folder suffix)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${WORK}" "${WORK}/${folder}/*${suffix}")
  list(LENGTH found n)
  set(${var} ${n} PARENT_SCOPE)
endfunction()

# Lines of TEXT that begin with PREFIX, in <var>.
function(count_lines var text prefix)
  string(REGEX MATCHALL "(^|\n)${prefix}" found "${text}")
  list(LENGTH found n)
  set(${var} ${n} PARENT_SCOPE)
endfunction()

# COUNT GIFs named .png in each of FOLDERS.
function(gifs_named_png count)
  foreach(folder ${ARGN})
    file(MAKE_DIRECTORY "${WORK}/${folder}")
    foreach(i RANGE 1 ${count})
      file(WRITE "${WORK}/${folder}/f${i}.png" "${gif}")
    endforeach()
  endforeach()
endfunction()

set(native_posix FALSE)
if(NOT EMULATOR AND CMAKE_HOST_UNIX)
  set(native_posix TRUE)
endif()

# --- A folder swapped for a link while the run renames: not one file outside the tree is renamed (they are
# GIFs named .png too, and were renamed by the hundred when the rename went by path).
if(native_posix)
  gifs_named_png(3000 race/tree/d race/outside/d)
  execute_process(COMMAND sh -c [[
      ( while [ ! -e stop ]; do
          mv tree/d tree/d.real && ln -s ../outside/d tree/d && rm tree/d && mv tree/d.real tree/d
        done ) &
      swapper=$!
      # A few rounds: each renames what is left; the swap meets every phase of a run.
      for round in 1 2 3 4 5; do "$@" -j4 -r --fix-extensions tree >> out.txt 2>> err.txt; done
      touch stop; wait $swapper
      [ -d tree/d ] || mv tree/d.real tree/d ]] sh ${run}
    WORKING_DIRECTORY "${WORK}/race" TIMEOUT 300)
  count_files(outside race/outside .gif)
  count_files(inside race/tree .gif)
  file(READ "${WORK}/race/out.txt" out)
  file(READ "${WORK}/race/err.txt" err)
  count_lines(said "${out}" "renamed\t")
  # Through the folder it holds the walk renames its files wherever the folder is: no rename fails either.
  if(NOT outside EQUAL 0 OR NOT inside EQUAL said OR err MATCHES "not renamed")
    string(SUBSTRING "${err}" 0 300 err)
    message(SEND_ERROR "swapped folder: ${outside} files outside the tree renamed; ${inside} renamed inside, ${said} said\n${err}")
  endif()
endif()

# --- An interrupted run (SIGTERM, as a service manager stops it) says every rename it made, and only those;
# an undo of its record gives every name back.
if(native_posix)
  foreach(d RANGE 9)
    gifs_named_png(1000 stopped/d${d})
  endforeach()
  execute_process(COMMAND sh -c [[
      "$@" -r --fix-extensions stopped > stopped.txt 2> stopped.err &
      pid=$!
      i=0; while ! grep -q '^renamed' stopped.txt 2>/dev/null && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done
      kill -TERM $pid; wait $pid; echo $? > stopped.status ]] sh ${run}
    WORKING_DIRECTORY "${WORK}" TIMEOUT 300)
  file(READ "${WORK}/stopped.txt" out)
  file(READ "${WORK}/stopped.status" code)
  string(STRIP "${code}" code)
  count_lines(said "${out}" "renamed\t")
  count_files(renamed stopped .gif)
  if(NOT renamed EQUAL said OR said EQUAL 0)
    message(SEND_ERROR "interrupted run: ${renamed} files renamed, ${said} said (exit ${code})")
  endif()
  if(renamed LESS 10000 AND NOT code STREQUAL "143")
    message(SEND_ERROR "interrupted run: ended with ${code}, not by the signal")
  endif()
  cli(undo ARGS --undo stopped.txt)
  count_files(left stopped .gif)
  count_lines(undone "${undo_out}" "renamed\t")
  if(NOT undo_code STREQUAL "0" OR NOT left EQUAL 0 OR NOT undone EQUAL said)
    message(SEND_ERROR "undo of an interrupted run: exit ${undo_code}, ${left} still renamed, ${undone} said\n${undo_err}")
  endif()
endif()

# --- Output that cannot be written: a full disk renames nothing (the first line cannot be written before the
# first rename); a reader that takes one line and goes stops the renames with it, and the run ends by SIGPIPE.
if(native_posix AND EXISTS /dev/full)
  gifs_named_png(600 full)
  foreach(json "" "--json")
    execute_process(COMMAND sh -c "\"$@\" -r --fix-extensions ${json} full > /dev/full" sh ${run}
                    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code ERROR_VARIABLE err TIMEOUT 120)
    count_files(renamed full .gif)
    if(NOT code STREQUAL "4" OR NOT renamed EQUAL 0 OR NOT err MATCHES "cannot write the output: No space left on device")
      message(SEND_ERROR "into /dev/full ${json}: exit ${code}, ${renamed} renamed and nothing recorded\n${err}")
    endif()
  endforeach()
  execute_process(COMMAND bash -c "\"$@\" -r --fix-extensions full | head -1 > /dev/null; echo \${PIPESTATUS[0]}"
                          bash ${run} WORKING_DIRECTORY "${WORK}" TIMEOUT 120 OUTPUT_VARIABLE code)
  string(STRIP "${code}" code)
  count_files(renamed full .gif)
  # The whole run's lines fit the output's buffer: a run that wrote them only at its end renamed all 600.
  if(renamed GREATER 300 OR NOT code STREQUAL "141")
    message(SEND_ERROR "into head -1: ${renamed} of 600 files renamed after the reader went (exit ${code})")
  endif()
endif()

# --- Undo after a whole run, in text and in JSON (from standard input), with names a text line must escape;
# a file that took an old name meanwhile, and one that is no longer the file renamed, are refused and said,
# and the others still get their names back.
file(MAKE_DIRECTORY "${WORK}/Photos/sub")
file(WRITE "${WORK}/Photos/a.png" "${gif}")
file(WRITE "${WORK}/Photos/sub/b.png" "${gif}")
file(WRITE "${WORK}/Photos/фото 📷.png" "${gif}")
file(WRITE "${WORK}/Photos/c.png" "${gif}")
file(WRITE "${WORK}/Photos/d.png" "${gif}")
set(names "Photos/a.png;Photos/sub/b.png;Photos/фото 📷.png;Photos/c.png;Photos/d.png")
if(native_posix)
  file(WRITE "${WORK}/Photos/tab\there.png" "${gif}")
  file(WRITE "${WORK}/Photos/back\\slash.png" "${gif}")
  list(APPEND names "Photos/tab\there.png" "Photos/back\\slash.png")
endif()
foreach(form text json)
  set(json_arg)
  if(form STREQUAL "json")
    set(json_arg --json)
  endif()
  cli(fix ARGS -r --fix-extensions ${json_arg} Photos)
  file(WRITE "${WORK}/renames-${form}.txt" "${fix_out}")
  count_files(renamed Photos .gif)
  list(LENGTH names all)
  if(NOT fix_code STREQUAL "0" OR NOT renamed EQUAL all)
    message(SEND_ERROR "${form}: fix before undo: exit ${fix_code}, ${renamed} of ${all} renamed\n${fix_err}")
  endif()
  # c.png taken again meanwhile; d.gif overwritten with text: neither is given its old name.
  file(WRITE "${WORK}/Photos/c.png" "%PDF-1.7\n")
  file(WRITE "${WORK}/Photos/d.gif" "now some text\n")
  if(form STREQUAL "text")
    cli(undo ARGS --undo renames-${form}.txt)
  else()
    cli(undo ARGS --json --undo - INPUT renames-${form}.txt)
  endif()
  set(ok TRUE)
  foreach(name ${names})
    string(REGEX REPLACE "\\.png$" ".gif" renamed_name "${name}")
    if(name MATCHES "/[cd]\\.png$")
      if(NOT EXISTS "${WORK}/${renamed_name}")
        set(ok FALSE)
      endif()
    elseif(NOT EXISTS "${WORK}/${name}" OR EXISTS "${WORK}/${renamed_name}")
      set(ok FALSE)
    endif()
  endforeach()
  file(READ "${WORK}/Photos/c.png" kept)
  if(NOT kept STREQUAL "%PDF-1.7\n")
    set(ok FALSE)
  endif()
  if(NOT ok OR NOT undo_code STREQUAL "3" OR NOT undo_err MATCHES "c.gif: not renamed back: c.png already exists"
     OR NOT undo_err MATCHES "d.gif: not renamed back: d.gif is no longer the file renamed: it is TXT now")
    message(SEND_ERROR "${form}: undo: exit ${undo_code}\n--- stdout:\n${undo_out}--- stderr:\n${undo_err}")
  endif()
  if(form STREQUAL "json" AND NOT undo_out MATCHES "\"not_renamed\":\"c.png already exists\"")
    message(SEND_ERROR "json: the refusal is not on the file's line\n${undo_out}")
  endif()
  # Newest first: the last rename of the record is undone first.
  string(FIND "${undo_out}" "b.gif" first)
  string(FIND "${undo_out}" "a.gif" last)
  if(first LESS 0 OR last LESS first)
    message(SEND_ERROR "${form}: undo not newest first\n${undo_out}")
  endif()
  file(REMOVE "${WORK}/Photos/c.gif" "${WORK}/Photos/d.gif")
  file(WRITE "${WORK}/Photos/c.png" "${gif}")
  file(WRITE "${WORK}/Photos/d.png" "${gif}")
endforeach()
cli(none ARGS --undo Photos${sep}a.png)
if(NOT none_code STREQUAL "3" OR NOT none_err MATCHES "the record tells no rename")
  message(SEND_ERROR "undo of a file that is no record: exit ${none_code}\n${none_err}")
endif()

# --- A dry run says what the real run does, line for line, with the same status: over names taken, names
# taken twice in one run, a name too long, a folder that refuses renames (where it can refuse).
file(MAKE_DIRECTORY "${WORK}/dry/sub")
file(WRITE "${WORK}/dry/a.png" "${gif}")
file(WRITE "${WORK}/dry/b.png" "${gif}")
file(WRITE "${WORK}/dry/b.gif" "%PDF-1.7\n")
file(WRITE "${WORK}/dry/c.jpeg" "${gif}")
file(WRITE "${WORK}/dry/c.png" "${gif}")
file(WRITE "${WORK}/dry/B.gif.png" "${gif}")
# Taken ignoring case where the file system ignores it (Windows): C.gif, then c.gif.
file(WRITE "${WORK}/dry/C.png" "${gif}")
# A device name Windows reserves, whatever its extension: refused there, renamed elsewhere.
file(WRITE "${WORK}/dry/con.png" "${gif}")
string(REPEAT "n" 252 long)
file(WRITE "${WORK}/dry/${long}.p" "${gif}")
file(WRITE "${WORK}/dry/sub/e.png" "${gif}")
if(native_posix)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT uid STREQUAL "0")
    file(CHMOD "${WORK}/dry/sub" PERMISSIONS OWNER_READ OWNER_EXECUTE)
  endif()
endif()
cli(dry ARGS -r --fix-extensions --dry-run dry)
cli(real ARGS -r --fix-extensions dry)
string(REPLACE "would rename\t" "renamed\t" predicted "${dry_out}")
if(NOT dry_code STREQUAL real_code OR NOT predicted STREQUAL real_out OR NOT dry_err STREQUAL real_err)
  message(SEND_ERROR "dry run and real run differ: exit ${dry_code} and ${real_code}\n--- dry:\n${dry_out}${dry_err}--- real:\n${real_out}${real_err}")
endif()
if(EXISTS "${WORK}/dry/sub")
  file(CHMOD "${WORK}/dry/sub" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()

# --- Roots that overlap: each file once, the same lines at -j 1 and -j 8, in either order.
file(MAKE_DIRECTORY "${WORK}/ov/sub")
file(WRITE "${WORK}/ov/a.pdf" "%PDF-1.7\n")
file(WRITE "${WORK}/ov/sub/b.pdf" "%PDF-1.7\n")
set(a "pdf\tPortable Document Format\tov${sep}a.pdf\n")
set(b "pdf\tPortable Document Format\tov${sep}sub${sep}b.pdf\n")
foreach(jobs 1 8)
  cli(o1 ARGS -j ${jobs} -r ov ov${sep}sub)
  cli(o2 ARGS -rj${jobs} ov${sep}sub ov)
  if(NOT o1_out STREQUAL "${a}${b}" OR NOT o2_out STREQUAL "${b}${a}")
    message(SEND_ERROR "overlapping roots at -j ${jobs}:\n${o1_out}---\n${o2_out}")
  endif()
endforeach()

# --- Usage: --list-types takes no path.
cli(lt ARGS --list-types ov)
if(NOT lt_code STREQUAL "2" OR NOT lt_err MATCHES "--list-types takes no path")
  message(SEND_ERROR "--list-types with a path: exit ${lt_code}\n${lt_err}")
endif()

# --- A deep tree: a file 2,000 folders down (6,000 bytes of path) is identified and renamed (no limit of the path's length is
# left on Linux); on Windows a path longer than 260 characters, in the \\?\ form.
find_program(PYTHON3 python3)
if(native_posix AND PYTHON3)
  # Made and removed from folder handles: no path reaches its depth (a shell's cd stops at the path limit).
  set(remove_deep [[
import os
folders = [os.open(".", os.O_RDONLY)]
names = ["deep"]
try:
    while True:
        folders.append(os.open(names[-1], os.O_RDONLY, dir_fd=folders[-1]))
        inside = os.listdir(folders[-1])
        subfolders = [n for n in inside if n == "dd"]
        for n in inside:
            if n != "dd":
                os.unlink(n, dir_fd=folders[-1])
        if not subfolders:
            break
        names.append("dd")
except FileNotFoundError:
    pass
while len(folders) > 1:
    os.close(folders.pop())
    os.rmdir(names.pop(), dir_fd=folders[-1])
]])
  execute_process(COMMAND ${PYTHON3} -c "${remove_deep}" WORKING_DIRECTORY "${WORK}")
  execute_process(COMMAND ${PYTHON3} -c [[
import os
folder = os.open(".", os.O_RDONLY)
for name in ["deep"] + ["dd"] * 2000:
    os.mkdir(name, dir_fd=folder)
    inner = os.open(name, os.O_RDONLY, dir_fd=folder)
    os.close(folder)
    folder = inner
file = os.open("x.png", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder)
os.write(file, b"GIF89a\x01\x02\xff")
]] WORKING_DIRECTORY "${WORK}")
  cli(deep ARGS -r --fix-extensions deep)
  count_lines(said "${deep_out}" "renamed\t")
  if(NOT deep_code STREQUAL "0" OR NOT said EQUAL 1 OR NOT deep_out MATCHES "^gif\t")
    string(SUBSTRING "${deep_out}" 0 200 shown)
    message(SEND_ERROR "2,000 folders deep: exit ${deep_code}\n${shown}\n${deep_err}")
  endif()
  execute_process(COMMAND ${PYTHON3} -c "${remove_deep}" WORKING_DIRECTORY "${WORK}")
elseif(EMULATOR)
  set(deep "long")
  foreach(i RANGE 5)
    string(APPEND deep "/${long}")
  endforeach()
  file(MAKE_DIRECTORY "${WORK}/${deep}")
  file(WRITE "${WORK}/${deep}/x.png" "${gif}")
  cli(deep ARGS -r --fix-extensions long)
  file(WRITE "${WORK}/deep.txt" "${deep_out}")
  cli(undeep ARGS --undo deep.txt)
  if(NOT deep_code STREQUAL "0" OR NOT deep_out MATCHES "renamed\t" OR NOT undeep_code STREQUAL "0"
     OR NOT EXISTS "${WORK}/${deep}/x.png")
    message(SEND_ERROR "a path past 260 characters: exit ${deep_code} and ${undeep_code}\n${deep_out}\n${deep_err}${undeep_err}")
  endif()
endif()
