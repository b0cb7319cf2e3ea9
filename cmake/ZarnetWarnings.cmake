# Project-wide compiler flags: warnings everywhere, sanitizers on request.
add_compile_options(-Wall -Wextra -Wpedantic)
if(ZARNET_WERROR)
  add_compile_options(-Werror)
endif()

if(ZARNET_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
