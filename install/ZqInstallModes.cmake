# Runs inside the install (install(CODE) of install/CMakeLists.txt). CMake
# makes a missing folder with mkdir(0755), which root's umask narrows: 027
# would close the program folder and the menu folder to every operator. So the
# install opens what it made itself, and the program folder's own folders,
# whatever the umask; a folder that was there already (/usr/local/share) keeps
# its mode.
#
# zq_install_folders(OUT) the folders this install puts files in: the program
# folder, its sub-folders and the menu folder, below DESTDIR.
function(zq_install_folders out)
  set(dir "${ZQM2_INSTALL_DIR}")
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  set(program "$ENV{DESTDIR}${dir}")
  set(${out} "${program}" "${program}/wav" "${program}/scripts" "${program}/db"
    "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/Orvel Works" PARENT_SCOPE)
endfunction()

# Before the first rule: remembers each folder (and parent) not there yet.
function(zq_note_new_folders)
  zq_install_folders(folders)
  set(made)
  foreach(dir IN LISTS folders)
    list(FIND made "${dir}" known)
    while(NOT EXISTS "${dir}" AND known EQUAL -1)
      list(APPEND made "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
      list(FIND made "${dir}" known)
    endwhile()
  endforeach()
  set(ZQ_NEW_FOLDERS "${made}" PARENT_SCOPE)
endfunction()

# After the last rule: 755 for what the install made and for the program
# folder's own folders.
function(zq_open_new_folders)
  zq_install_folders(folders)
  list(GET folders 0 program)
  set(open)
  foreach(dir IN LISTS ZQ_NEW_FOLDERS folders)
    string(FIND "${dir}" "${program}" at)
    list(FIND ZQ_NEW_FOLDERS "${dir}" made)
    if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}" AND (at EQUAL 0 OR NOT made EQUAL -1))
      list(APPEND open "${dir}")
    endif()
  endforeach()
  if(open)
    file(CHMOD ${open} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  endif()
endfunction()
