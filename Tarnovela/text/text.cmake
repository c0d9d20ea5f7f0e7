# Unicode text rules shared by the app and the reference service, on ICU (libicu-dev): the
# password rule needs Unicode's meaning of a word character, which Qt's regular expressions do
# not give for combining marks, connector punctuation and numbers other than digits, and the
# e-mail identity key needs NFKC case folding and IDNA's reading of domains.
find_package(ICU REQUIRED COMPONENTS i18n uc)

add_library(tarnovela_text STATIC
    text/EmailKey.cpp text/EmailKey.h
    text/PasswordRule.cpp text/PasswordRule.h
)
target_include_directories(tarnovela_text PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tarnovela_text PUBLIC Qt6::Core PRIVATE ICU::i18n ICU::uc)
