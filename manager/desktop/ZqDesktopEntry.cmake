# Install-time part of the menu entries (included by cmake --install):
# zq_install_desktop_entry(FILE NAME PROGRAM) writes the entry FILE with Exec
# naming PROGRAM in the program folder, and installs it into
# <prefix>/share/applications/Orvel Works (DESTDIR honoured, listed in the
# install manifest). Needs ZQ_DESKTOP_TEMPLATE, ZQ_DESKTOP_STAGING and
# ZQM2_INSTALL_DIR.

# Exec quoting: inside double quotes " ` $ and \ take a backslash and % is
# doubled; the file's own string escapes then double every backslash.
function(zq_desktop_exec_arg out path)
  string(REPLACE "\\" "\\\\" q "${path}")
  string(REPLACE "\"" "\\\"" q "${q}")
  string(REPLACE "`" "\\`" q "${q}")
  string(REPLACE "$" "\\$" q "${q}")
  string(REPLACE "%" "%%" q "${q}")
  string(REPLACE "\\" "\\\\" q "${q}")
  set(${out} "\"${q}\"" PARENT_SCOPE)
endfunction()

function(zq_install_desktop_entry file name program)
  set(dir "${ZQM2_INSTALL_DIR}")
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  zq_desktop_exec_arg(ZQ_DESKTOP_EXEC "${dir}/${program}")
  set(ZQ_DESKTOP_NAME "${name}")
  file(READ "${ZQ_DESKTOP_TEMPLATE}" template)
  string(CONFIGURE "${template}" entry @ONLY)
  # A folder of this run's own: installs may run side by side (tests do).
  string(RANDOM LENGTH 16 run)
  set(staged "${ZQ_DESKTOP_STAGING}/${run}")
  file(WRITE "${staged}/${file}" "${entry}")
  # Readable by every account whatever the umask the entry was written under.
  file(INSTALL "${staged}/${file}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications/Orvel Works"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(REMOVE_RECURSE "${staged}")
  # file(INSTALL) lists what it installed in this function's scope only:
  # hand the list on, so that the manifest (and a removal by it) has the entry.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
