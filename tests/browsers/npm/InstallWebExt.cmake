# Installs web-ext with npm, at the versions and checksums that
# package-lock.json fixes, into NPM_DIR. Without npm's registry the Firefox
# tests are skipped instead of failing the build.
#   cmake -DNPM=... -DSOURCE_DIR=... -DNPM_DIR=... -P InstallWebExt.cmake
file(MAKE_DIRECTORY "${NPM_DIR}")
file(COPY "${SOURCE_DIR}/package.json" "${SOURCE_DIR}/package-lock.json" DESTINATION "${NPM_DIR}")
execute_process(COMMAND "${NPM}" ci --prefix "${NPM_DIR}" --ignore-scripts --no-audit --no-fund --prefer-offline
                        --fetch-retries=1 --loglevel=error
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  file(REMOVE_RECURSE "${NPM_DIR}/node_modules")
  message(WARNING "npm could not install web-ext, so the Firefox tests will be skipped:\n${out}")
  return()
endif()
# npm keeps the packages' own dates; the build compares against the lock file.
file(TOUCH "${NPM_DIR}/node_modules/.bin/web-ext")
