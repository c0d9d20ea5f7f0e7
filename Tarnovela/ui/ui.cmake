# The UI layer over Qt Widgets: theme, painted shapes, layout blocks, navigation, alert, icons,
# images, animations, and the form fields that every screen with input shares (ui/forms/).
# Fonts and symbols come from Debian's packages and are copied into the build tree and embedded
# when the app is built; the app's own artwork lives in assets/.
set(TARNOVELA_INTER_DIR "/usr/share/fonts/opentype/inter" CACHE PATH "Inter fonts (fonts-inter)")
set(TARNOVELA_EMOJI_FONT "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf" CACHE FILEPATH
    "Noto Color Emoji (fonts-noto-color-emoji)")
set(TARNOVELA_BOOTSTRAP_ICONS_DIR "/usr/share/bootstrap-icons/svg" CACHE PATH
    "Bootstrap Icons SVGs (bootstrap-icons)")

add_library(tarnovela_ui STATIC
    ui/AccessibleFactory.h
    ui/ActivitySpinner.cpp ui/ActivitySpinner.h
    ui/Alert.cpp ui/Alert.h
    ui/AlertAccessible.cpp ui/AlertAccessible.h
    ui/AlertButton.cpp ui/AlertButton.h
    ui/Animation.cpp ui/Animation.h
    ui/AssetImage.cpp ui/AssetImage.h
    ui/AvatarView.cpp ui/AvatarView.h
    ui/AvatarAccessible.cpp ui/AvatarAccessible.h
    ui/BoxStyle.h
    ui/ContentButton.cpp ui/ContentButton.h
    ui/ContentButtonAccessible.cpp ui/ContentButtonAccessible.h
    ui/ContinuousRoundedRect.cpp ui/ContinuousRoundedRect.h
    ui/CrossFade.cpp ui/CrossFade.h
    ui/Divider.cpp ui/Divider.h
    ui/Edge.h
    ui/FocusRing.cpp ui/FocusRing.h
    ui/Icon.cpp ui/Icon.h
    ui/IconView.cpp ui/IconView.h
    ui/ImageDecoder.cpp ui/ImageDecoder.h
    ui/KeyboardFocus.cpp ui/KeyboardFocus.h
    ui/InputBinding.cpp ui/InputBinding.h
    ui/Link.cpp ui/Link.h
    ui/NavigationBar.cpp ui/NavigationBar.h
    ui/NavigationStack.cpp ui/NavigationStack.h
    ui/PrimaryButton.cpp ui/PrimaryButton.h
    ui/RoundedBox.cpp ui/RoundedBox.h
    ui/Screen.cpp ui/Screen.h
    ui/ScreenAccessible.cpp ui/ScreenAccessible.h
    ui/ScrollArea.cpp ui/ScrollArea.h
    ui/SegmentAccessible.cpp ui/SegmentAccessible.h
    ui/ScrollIndicator.cpp ui/ScrollIndicator.h
    ui/SegmentedPicker.cpp ui/SegmentedPicker.h
    ui/SegmentedPickerAccessible.cpp ui/SegmentedPickerAccessible.h
    ui/Stack.cpp ui/Stack.h
    ui/Text.cpp ui/Text.h
    ui/TextAccessible.cpp ui/TextAccessible.h
    ui/TextButton.cpp ui/TextButton.h
    ui/Theme.cpp ui/Theme.h
    ui/UrlOpener.cpp ui/UrlOpener.h
    ui/forms/CustomSecureField.cpp ui/forms/CustomSecureField.h
    ui/forms/CustomTextField.cpp ui/forms/CustomTextField.h
    ui/forms/FieldBox.cpp ui/forms/FieldBox.h
    ui/forms/FieldBoxAccessible.cpp ui/forms/FieldBoxAccessible.h
    ui/forms/SecureInput.cpp ui/forms/SecureInput.h
    ui/forms/SecureInputAccessible.cpp ui/forms/SecureInputAccessible.h
)
# The font system is configured directly (Theme::prepareFonts).
find_package(PkgConfig REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(tarnovela_ui PUBLIC tarnovela_core Qt6::Widgets Qt6::Gui Qt6::Svg)
target_link_libraries(tarnovela_ui PRIVATE PkgConfig::FONTCONFIG)

# System-symbol names and the Bootstrap Icons that stand in for them.
set(_tarnovela_symbols
    "person.circle.fill=person-circle"
    "person.crop.circle.fill=person-circle"
    "shippingbox=box-seam"
    "doc.text=file-text"
    "person=person"
    "info.circle=info-circle"
    "rectangle.portrait.and.arrow.right=box-arrow-right"
    "chevron.right=chevron-right"
    "magnifyingglass=search"
    "photo=image"
    "camera=camera"
    "globe=globe"
    "envelope=envelope"
    "airplane=airplane"
    "mappin.and.ellipse=geo-alt"
    "doc.on.doc=files"
    "checkmark.circle.fill=check-circle-fill"
    "house=house"
    "bell=bell"
    "paperclip=paperclip"
    "doc=file-earmark-text"
    "xmark.circle.fill=x-circle-fill"
)

set(_tarnovela_generated ${CMAKE_CURRENT_BINARY_DIR}/ui-resources)
set(_tarnovela_resource_files)
foreach(entry IN LISTS _tarnovela_symbols)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 symbol)
    list(GET pair 1 icon)
    configure_file(${TARNOVELA_BOOTSTRAP_ICONS_DIR}/${icon}.svg
                   ${_tarnovela_generated}/symbols/${symbol}.svg COPYONLY)
    list(APPEND _tarnovela_resource_files ${_tarnovela_generated}/symbols/${symbol}.svg)
endforeach()
# The back control's chevron is the app's own, bolder than the icon font's; so is the car, drawn
# in outline like the other tiles' symbols (the icon font's car is mostly filled).
foreach(symbol chevron.left car)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/assets/${symbol}.svg
                   ${_tarnovela_generated}/symbols/${symbol}.svg COPYONLY)
    list(APPEND _tarnovela_resource_files ${_tarnovela_generated}/symbols/${symbol}.svg)
endforeach()
foreach(face Regular SemiBold Bold)
    configure_file(${TARNOVELA_INTER_DIR}/Inter-${face}.otf
                   ${_tarnovela_generated}/fonts/Inter-${face}.otf COPYONLY)
    list(APPEND _tarnovela_resource_files ${_tarnovela_generated}/fonts/Inter-${face}.otf)
endforeach()
qt_add_resources(tarnovela_ui tarnovela_ui_symbols PREFIX "/" BASE ${_tarnovela_generated}
    FILES ${_tarnovela_resource_files})

# The emoji font is large: embed it without compression, straight into an object file.
configure_file(${TARNOVELA_EMOJI_FONT} ${_tarnovela_generated}/emoji/NotoColorEmoji.ttf COPYONLY)
set_source_files_properties(${_tarnovela_generated}/emoji/NotoColorEmoji.ttf PROPERTIES
    QT_RESOURCE_ALIAS "fonts/NotoColorEmoji.ttf")
qt_add_resources(tarnovela_ui tarnovela_ui_emoji PREFIX "/" BASE ${_tarnovela_generated}/emoji
    BIG_RESOURCES OPTIONS --no-compress
    FILES ${_tarnovela_generated}/emoji/NotoColorEmoji.ttf)

qt_add_resources(tarnovela_ui tarnovela_ui_assets PREFIX "/assets"
    BASE ${CMAKE_CURRENT_SOURCE_DIR}/assets
    FILES
        assets/background.svg
        assets/tarnova_logo.svg
        assets/quillforge.svg)

target_link_libraries(tarnovela_app INTERFACE tarnovela_ui)
