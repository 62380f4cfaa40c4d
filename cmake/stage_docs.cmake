# Run by `cmake --install` (and so by cpack): writes the documents that
# depend on the install prefix or are installed compressed into
# tessix_stage_dir, from which the install rules copy them:
#   tessix.1.gz    the manual page, naming the README where it is installed
#   copyright      the licence in Debian's machine-readable copyright format
#   changelog.gz   doc/changelog, in Debian's changelog format
# Set by the caller: tessix_source_dir, tessix_stage_dir, tessix_gzip and
# tessix_docdir (CMAKE_INSTALL_DOCDIR, relative to the prefix or absolute).

if(NOT tessix_gzip)
  message(FATAL_ERROR "gzip was not found when configuring; the manual page is installed gzipped")
endif()
file(MAKE_DIRECTORY ${tessix_stage_dir})

# gzip -9n: best compression, and neither the file's name nor its time.
function(tessix_gzip_file source target)
  execute_process(COMMAND ${tessix_gzip} -9n -c ${source} OUTPUT_FILE ${target}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${source} failed: ${status}")
  endif()
endfunction()

# The manual page: @TESSIX_README@ becomes the installed README's path.
if(IS_ABSOLUTE "${tessix_docdir}")
  set(readme "${tessix_docdir}/README.md")
else()
  set(readme "${CMAKE_INSTALL_PREFIX}/${tessix_docdir}/README.md")
endif()
file(READ ${tessix_source_dir}/doc/tessix.1 page)
string(FIND "${page}" "@TESSIX_README@" at)
if(at LESS 0)
  message(FATAL_ERROR "doc/tessix.1 does not name @TESSIX_README@")
endif()
string(REPLACE "@TESSIX_README@" "${readme}" page "${page}")
file(WRITE ${tessix_stage_dir}/tessix.1 "${page}")
tessix_gzip_file(${tessix_stage_dir}/tessix.1 ${tessix_stage_dir}/tessix.1.gz)

tessix_gzip_file(${tessix_source_dir}/doc/changelog ${tessix_stage_dir}/changelog.gz)

# The copyright file: the holder and the text of LICENSE, each licence line
# indented by one space and each empty line written as " ." (DEP-5). MIT is
# the licence Debian calls Expat.
file(READ ${tessix_source_dir}/LICENSE license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE lacks its line \"Copyright (c) YEAR HOLDER\"")
endif()
set(holder "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" at)
if(at LESS 0)
  message(FATAL_ERROR "LICENSE lacks the MIT licence text")
endif()
string(SUBSTRING "${license}" ${at} -1 text)
string(STRIP "${text}" text)
string(REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text " ${text}")
# libspng, the PNG library tessix is linked against (and which tessix.exe
# holds): its copyright lines and its two licences, as doc/licenses/libspng.txt
# quotes them from Debian's copyright file for it.
file(READ ${tessix_source_dir}/doc/licenses/libspng.txt spng)
if(NOT spng MATCHES "Files: +spng/spng.c\nCopyright: +([^\n]+(\n +[^\n]+)*)\nLicense: +BSD-2-Clause and libpng-2.0\n")
  message(FATAL_ERROR "doc/licenses/libspng.txt lacks the copyright paragraph of spng/spng.c")
endif()
string(REGEX REPLACE "\n +" "\n " spng_copyright "${CMAKE_MATCH_1}")
string(FIND "${spng}" "License: BSD-2-Clause\n" spng_from)
string(FIND "${spng}" "\nThe upstream LICENSE file:" spng_to)
if(spng_from LESS 0 OR spng_to LESS spng_from)
  message(FATAL_ERROR "doc/licenses/libspng.txt lacks the licence paragraphs")
endif()
math(EXPR spng_len "${spng_to} - ${spng_from}")
string(SUBSTRING "${spng}" ${spng_from} ${spng_len} spng_licences)
string(STRIP "${spng_licences}" spng_licences)

file(WRITE ${tessix_stage_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tessix
Upstream-Contact: tessix developers <devel@tessix.org>

Files: *
Copyright: ${holder}
License: Expat

Files: libspng/*
Copyright: ${spng_copyright}
License: BSD-2-Clause and libpng-2.0
Comment: libspng, which tessix reads and writes PNG files with.

License: Expat
${text}

${spng_licences}
")
