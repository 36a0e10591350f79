# zq_version_note(target): embeds the project's file version in an ELF note of
# the target (section .note.zqversion, owner "ZQVELM", type 1, four 16-bit words
# major, minor, build, revision), readable without running the file.
set(ZQ_VERSION_NOTE_SOURCE ${CMAKE_BINARY_DIR}/generated/zq_version_note.c)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zq_version_note.c.in ${ZQ_VERSION_NOTE_SOURCE} @ONLY)

function(zq_version_note target)
  target_sources(${target} PRIVATE ${ZQ_VERSION_NOTE_SOURCE})
endfunction()
