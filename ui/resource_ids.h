// Resource identifiers shared by the .rc script and the code.
#pragma once

#define IDI_APP 1

#define IDR_PNG_BACKGROUND 101
#define IDR_PNG_VERSION_PLATE 102
#define IDR_PNG_CLOSE 103
#define IDR_PNG_LOGO 104
#define IDR_PNG_BTN_REUPDATE 110
#define IDR_PNG_BTN_ENTER_GAME 111
#define IDR_PNG_BTN_CONFIG 112
#define IDR_PNG_BTN_DONATE 113
#define IDR_PNG_BTN_HOME 114
#define IDR_PNG_BTN_REGISTER 115
#define IDR_PNG_BTN_FACEBOOK 116
#define IDR_PNG_BTN_GROUP 117
