# The UI layer over Qt Widgets: theme, painted shapes, layout blocks, navigation, alert, icons,
# images, animations. Fonts and symbols come from Debian's packages and are copied into the
# build tree and embedded when the app is built; the app's own artwork lives in assets/.
set(TARNOVELA_INTER_DIR "/usr/share/fonts/opentype/inter" CACHE PATH "Inter fonts (fonts-inter)")
set(TARNOVELA_EMOJI_FONT "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf" CACHE FILEPATH
    "Noto Color Emoji (fonts-noto-color-emoji)")
set(TARNOVELA_BOOTSTRAP_ICONS_DIR "/usr/share/bootstrap-icons/svg" CACHE PATH
    "Bootstrap Icons SVGs (bootstrap-icons)")

add_library(tarnovela_ui STATIC
    app/AccessibleFactory.h
    app/ActivitySpinner.cpp app/ActivitySpinner.h
    app/Alert.cpp app/Alert.h
    app/AlertAccessible.cpp app/AlertAccessible.h
    app/AlertButton.cpp app/AlertButton.h
    app/Animation.cpp app/Animation.h
    app/AssetImage.cpp app/AssetImage.h
    app/AvatarView.cpp app/AvatarView.h
    app/AvatarAccessible.cpp app/AvatarAccessible.h
    app/BoxStyle.h
    app/ContentButton.cpp app/ContentButton.h
    app/ContentButtonAccessible.cpp app/ContentButtonAccessible.h
    app/ContinuousRoundedRect.cpp app/ContinuousRoundedRect.h
    app/CrossFade.cpp app/CrossFade.h
    app/Divider.cpp app/Divider.h
    app/Edge.h
    app/FocusRing.cpp app/FocusRing.h
    app/Icon.cpp app/Icon.h
    app/IconView.cpp app/IconView.h
    app/ImageDecoder.cpp app/ImageDecoder.h
    app/KeyboardFocus.cpp app/KeyboardFocus.h
    app/InputBinding.cpp app/InputBinding.h
    app/Link.cpp app/Link.h
    app/NavigationBar.cpp app/NavigationBar.h
    app/NavigationStack.cpp app/NavigationStack.h
    app/PhoneWindow.cpp app/PhoneWindow.h
    app/PrimaryButton.cpp app/PrimaryButton.h
    app/RoundedBox.cpp app/RoundedBox.h
    app/Screen.cpp app/Screen.h
    app/ScrollArea.cpp app/ScrollArea.h
    app/SegmentAccessible.cpp app/SegmentAccessible.h
    app/ScrollIndicator.cpp app/ScrollIndicator.h
    app/SegmentedPicker.cpp app/SegmentedPicker.h
    app/SegmentedPickerAccessible.cpp app/SegmentedPickerAccessible.h
    app/Stack.cpp app/Stack.h
    app/Text.cpp app/Text.h
    app/TextAccessible.cpp app/TextAccessible.h
    app/TextButton.cpp app/TextButton.h
    app/Theme.cpp app/Theme.h
    app/UrlOpener.cpp app/UrlOpener.h
)
target_include_directories(tarnovela_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/app)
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
