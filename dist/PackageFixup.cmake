# Runs in cpack on the staged files before they are packed: Debian keeps manuals and changelogs
# compressed at the highest level, without names or times in the gzip header.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT EXISTS ${root})
    set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
endif()
set(docdir ${root}/${CPACK_MEMVELA_DOCDIR})
file(COPY_FILE ${CPACK_MEMVELA_CHANGELOG} ${docdir}/changelog)
foreach(file ${root}/${CPACK_MEMVELA_MANDIR}/man1/memvela.1 ${docdir}/changelog)
    execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${file} failed")
    endif()
endforeach()
