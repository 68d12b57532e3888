# Compiled help (.chm) from HTML pages, with chmcmd (Debian package fp-utils).
find_program(CHMCMD_PROGRAM chmcmd)
if(NOT CHMCMD_PROGRAM)
    message(FATAL_ERROR "chmcmd not found: the help files are compiled with it. Install the "
        "package fp-utils (scripts/install-packages).")
endif()

# tessary_chm(<output.chm> <source folder> <project.hhp> <outputs variable>): compiles the
# project of the folder into <output.chm> and appends it to the outputs variable. chmcmd
# writes beside its project, so it works on a copy of the folder.
function(tessary_chm output src project outputs_var)
    file(GLOB_RECURSE pages CONFIGURE_DEPENDS ${src}/*)
    get_filename_component(name ${project} NAME_WE)
    get_filename_component(out_dir ${output} DIRECTORY)
    string(MAKE_C_IDENTIFIER ${output} work_name)
    set(work ${CMAKE_BINARY_DIR}/chm-work/${work_name})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${src} ${work}
        COMMAND ${CMAKE_COMMAND} -E chdir ${work} ${CHMCMD_PROGRAM} ${project}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND ${CMAKE_COMMAND} -E copy ${work}/${name}.chm ${output}
        DEPENDS ${pages}
        COMMENT "Help: ${output}" VERBATIM)
    set(${outputs_var} ${${outputs_var}} ${output} PARENT_SCOPE)
endfunction()
