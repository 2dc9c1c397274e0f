# What the tests need beyond a compiler, looked for at configure time, so that
# a missing package is named here rather than by a failing test. Each says how
# to get it: scripts/install-deps test installs and makes all of them.
set(guess_install_hint
  "Run scripts/install-deps test (as root, or with sudo), or configure with "
  "-DGUESS_BUILD_TESTS=OFF to build the game alone.")

# The end-to-end and terminal tests run on Debian's own Python, which sees
# Debian's pexpect, pyte and wcwidth.
find_program(GUESS_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT GUESS_DEBIAN_PYTHON)
  message(FATAL_ERROR "The tests need Debian's python3 in /usr/bin. " ${guess_install_hint})
endif()
execute_process(COMMAND "${GUESS_DEBIAN_PYTHON}" -c "import pexpect, pyte, wcwidth"
  RESULT_VARIABLE guess_python_modules_missing OUTPUT_QUIET ERROR_QUIET)
if(guess_python_modules_missing)
  message(FATAL_ERROR "The terminal tests need Python's pexpect, pyte and wcwidth "
    "(Debian's python3-pexpect and python3-pyte). " ${guess_install_hint})
endif()

# The terminal tests play on terminals of these locales.
execute_process(COMMAND locale -a OUTPUT_VARIABLE guess_locales ERROR_QUIET)
foreach(locale IN ITEMS zh_CN.utf8 zh_CN.gbk en_US.utf8)
  if(NOT guess_locales MATCHES "(^|\n)${locale}(\n|$)")
    message(FATAL_ERROR "The terminal tests need the locale ${locale}. " ${guess_install_hint})
  endif()
endforeach()
