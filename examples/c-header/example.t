A C header of constants and their messages, generated from one table.

=== errors.h.qz turns the table into constants and a message array
args: errors.h.qz
--- stdout
/* Generated from errors.tbl by qz: do not edit. */
#ifndef APP_ERRORS_H
#define APP_ERRORS_H

#define APP_E_OK              0
#define APP_E_NOT_FOUND       1
#define APP_E_DENIED          2
#define APP_E_EXISTS          3
#define APP_E_NO_SPACE        4
#define APP_E_COUNT           5

static const char *const APP_error_text[APP_E_COUNT] = {
    [APP_E_OK] = "success",
    [APP_E_NOT_FOUND] = "no such file or directory",
    [APP_E_DENIED] = "permission denied",
    [APP_E_EXISTS] = "file exists",
    [APP_E_NO_SPACE] = "no space left on device",
};

#endif

=== -D chooses another prefix for every name
args: -DPREFIX=NET errors.h.qz
--- stdout
/* Generated from errors.tbl by qz: do not edit. */
#ifndef NET_ERRORS_H
#define NET_ERRORS_H

#define NET_E_OK              0
#define NET_E_NOT_FOUND       1
#define NET_E_DENIED          2
#define NET_E_EXISTS          3
#define NET_E_NO_SPACE        4
#define NET_E_COUNT           5

static const char *const NET_error_text[NET_E_COUNT] = {
    [NET_E_OK] = "success",
    [NET_E_NOT_FOUND] = "no such file or directory",
    [NET_E_DENIED] = "permission denied",
    [NET_E_EXISTS] = "file exists",
    [NET_E_NO_SPACE] = "no space left on device",
};

#endif

=== a row added to the table gets the next number and is counted
sh: echo 'ERROR(BUSY, `device or resource busy'"')" >> errors.tbl && qz errors.h.qz | grep -e BUSY -e 'define APP_E_COUNT'
--- stdout
#define APP_E_BUSY            5
#define APP_E_COUNT           6
    [APP_E_BUSY] = "device or resource busy",
