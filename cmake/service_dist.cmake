# Copies dist/ to TARGET with every outside service address of the page moved under ORIGIN
# ("https://api.elevenlabs.io" → "<ORIGIN>/api.elevenlabs.io"), for test builds only.
set(SERVICE_HOSTS
  api.elevenlabs.io queue.fal.run api.fal.ai api.frankfurter.dev
  api.openai.com api.pexels.com generativelanguage.googleapis.com)
file(REMOVE_RECURSE "${TARGET}")
file(COPY "${SOURCE}/" DESTINATION "${TARGET}")
file(GLOB_RECURSE pages "${TARGET}/*.html")
foreach(page IN LISTS pages)
  file(READ "${page}" text)
  foreach(host IN LISTS SERVICE_HOSTS)
    string(REPLACE "https://${host}" "${ORIGIN}/${host}" text "${text}")
  endforeach()
  file(WRITE "${page}" "${text}")
endforeach()
file(TOUCH "${STAMP}")
