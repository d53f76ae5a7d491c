// Report descriptors of real devices, byte for byte as their public sources give them.
#pragma once

#include <cstdint>

namespace fixtures {

// Boot keyboard: Device Class Definition for HID 1.11, Appendix B.1 (items) and E.6 (bytes).
inline constexpr uint8_t kBootKeyboard[] = {
    0x05, 0x01,  // Usage Page (Generic Desktop)
    0x09, 0x06,  // Usage (Keyboard)
    0xA1, 0x01,  // Collection (Application)
    0x05, 0x07,  //   Usage Page (Key Codes)
    0x19, 0xE0,  //   Usage Minimum (224)
    0x29, 0xE7,  //   Usage Maximum (231)
    0x15, 0x00,  //   Logical Minimum (0)
    0x25, 0x01,  //   Logical Maximum (1)
    0x75, 0x01,  //   Report Size (1)
    0x95, 0x08,  //   Report Count (8)
    0x81, 0x02,  //   Input (Data, Variable, Absolute)   modifier byte
    0x95, 0x01,  //   Report Count (1)
    0x75, 0x08,  //   Report Size (8)
    0x81, 0x01,  //   Input (Constant)                   reserved byte
    0x95, 0x05,  //   Report Count (5)
    0x75, 0x01,  //   Report Size (1)
    0x05, 0x08,  //   Usage Page (LEDs)
    0x19, 0x01,  //   Usage Minimum (1)
    0x29, 0x05,  //   Usage Maximum (5)
    0x91, 0x02,  //   Output (Data, Variable, Absolute)  LED report
    0x95, 0x01,  //   Report Count (1)
    0x75, 0x03,  //   Report Size (3)
    0x91, 0x01,  //   Output (Constant)                  LED report padding
    0x95, 0x06,  //   Report Count (6)
    0x75, 0x08,  //   Report Size (8)
    0x15, 0x00,  //   Logical Minimum (0)
    0x25, 0x65,  //   Logical Maximum (101)
    0x05, 0x07,  //   Usage Page (Key Codes)
    0x19, 0x00,  //   Usage Minimum (0)
    0x29, 0x65,  //   Usage Maximum (101)
    0x81, 0x00,  //   Input (Data, Array)                key arrays (6 bytes)
    0xC0,        // End Collection
};

// Boot mouse: Device Class Definition for HID 1.11, Appendix B.2.
inline constexpr uint8_t kBootMouse[] = {
    0x05, 0x01,  // Usage Page (Generic Desktop)
    0x09, 0x02,  // Usage (Mouse)
    0xA1, 0x01,  // Collection (Application)
    0x09, 0x01,  //   Usage (Pointer)
    0xA1, 0x00,  //   Collection (Physical)
    0x95, 0x03,  //     Report Count (3)
    0x75, 0x01,  //     Report Size (1)
    0x05, 0x09,  //     Usage Page (Buttons)
    0x19, 0x01,  //     Usage Minimum (1)
    0x29, 0x03,  //     Usage Maximum (3)
    0x15, 0x00,  //     Logical Minimum (0)
    0x25, 0x01,  //     Logical Maximum (1)
    0x81, 0x02,  //     Input (Data, Variable, Absolute)  3 button bits
    0x95, 0x01,  //     Report Count (1)
    0x75, 0x05,  //     Report Size (5)
    0x81, 0x01,  //     Input (Constant)                  5 bit padding
    0x75, 0x08,  //     Report Size (8)
    0x95, 0x02,  //     Report Count (2)
    0x05, 0x01,  //     Usage Page (Generic Desktop)
    0x09, 0x30,  //     Usage (X)
    0x09, 0x31,  //     Usage (Y)
    0x15, 0x81,  //     Logical Minimum (-127)
    0x25, 0x7F,  //     Logical Maximum (127)
    0x81, 0x06,  //     Input (Data, Variable, Relative)  2 position bytes (X & Y)
    0xC0,        //   End Collection
    0xC0,        // End Collection
};

// PlayStation 3 Motion controller, the descriptor the Linux kernel substitutes for the device's
// own: drivers/hid/hid-sony.c, motion_rdesc[] (torvalds/linux at 040fc001765d). Vendor-defined
// fields, four 48-byte feature reports on the vendor page (IDs 0x01, 0x02, 0xEE, 0xEF), data items
// without usages, and a 2-byte Physical Maximum of 0xFFFF, which is -1.
inline constexpr uint8_t kPs3MotionController[] = {
    0x05, 0x01,                    // Usage Page (Desktop)
    0x09, 0x04,                    // Usage (Joystick)
    0xA1, 0x01,                    // Collection (Application)
    0xA1, 0x02,                    //   Collection (Logical)
    0x85, 0x01,                    //     Report ID (1)
    0x75, 0x01,                    //     Report Size (1)
    0x95, 0x15,                    //     Report Count (21)
    0x15, 0x00,                    //     Logical Minimum (0)
    0x25, 0x01,                    //     Logical Maximum (1)
    0x35, 0x00,                    //     Physical Minimum (0)
    0x45, 0x01,                    //     Physical Maximum (1)
    0x05, 0x09,                    //     Usage Page (Button)
    0x19, 0x01,                    //     Usage Minimum (01h)
    0x29, 0x15,                    //     Usage Maximum (15h)
    0x81, 0x02,                    //     Input (Variable)            buttons
    0x95, 0x0B,                    //     Report Count (11)
    0x06, 0x00, 0xFF,              //     Usage Page (FF00h)
    0x81, 0x03,                    //     Input (Constant, Variable)  padding
    0x15, 0x00,                    //     Logical Minimum (0)
    0x26, 0xFF, 0x00,              //     Logical Maximum (255)
    0x05, 0x01,                    //     Usage Page (Desktop)
    0xA1, 0x00,                    //     Collection (Physical)
    0x75, 0x08,                    //       Report Size (8)
    0x95, 0x01,                    //       Report Count (1)
    0x35, 0x00,                    //       Physical Minimum (0)
    0x46, 0xFF, 0x00,              //       Physical Maximum (255)
    0x09, 0x30,                    //       Usage (X)
    0x81, 0x02,                    //       Input (Variable)          trigger
    0xC0,                          //     End Collection
    0x06, 0x00, 0xFF,              //     Usage Page (FF00h)
    0x75, 0x08,                    //     Report Size (8)
    0x95, 0x07,                    //     Report Count (7)            skip 7 bytes
    0x81, 0x02,                    //     Input (Variable)
    0x05, 0x01,                    //     Usage Page (Desktop)
    0x75, 0x10,                    //     Report Size (16)
    0x46, 0xFF, 0xFF,              //     Physical Maximum (65535)
    0x27, 0xFF, 0xFF, 0x00, 0x00,  //     Logical Maximum (65535)
    0x95, 0x03,                    //     Report Count (3)            3x accels
    0x09, 0x33,                    //       Usage (rX)
    0x09, 0x34,                    //       Usage (rY)
    0x09, 0x35,                    //       Usage (rZ)
    0x81, 0x02,                    //     Input (Variable)
    0x06, 0x00, 0xFF,              //     Usage Page (FF00h)
    0x95, 0x03,                    //     Report Count (3)            skip accels 2nd frame
    0x81, 0x02,                    //     Input (Variable)
    0x05, 0x01,                    //     Usage Page (Desktop)
    0x09, 0x01,                    //     Usage (Pointer)
    0x95, 0x03,                    //     Report Count (3)            3x gyros
    0x81, 0x02,                    //     Input (Variable)
    0x06, 0x00, 0xFF,              //     Usage Page (FF00h)
    0x95, 0x03,                    //     Report Count (3)            skip gyros 2nd frame
    0x81, 0x02,                    //     Input (Variable)
    0x75, 0x0C,                    //     Report Size (12)
    0x46, 0xFF, 0x0F,              //     Physical Maximum (4095)
    0x26, 0xFF, 0x0F,              //     Logical Maximum (4095)
    0x95, 0x04,                    //     Report Count (4)            skip temp and magnetometers
    0x81, 0x02,                    //     Input (Variable)
    0x75, 0x08,                    //     Report Size (8)
    0x46, 0xFF, 0x00,              //     Physical Maximum (255)
    0x26, 0xFF, 0x00,              //     Logical Maximum (255)
    0x95, 0x06,                    //     Report Count (6)            skip timestamp, extension
    0x81, 0x02,                    //     Input (Variable)
    0x75, 0x08,                    //     Report Size (8)
    0x95, 0x30,                    //     Report Count (48)
    0x09, 0x01,                    //     Usage (Pointer)
    0x91, 0x02,                    //     Output (Variable)
    0x75, 0x08,                    //     Report Size (8)
    0x95, 0x30,                    //     Report Count (48)
    0x09, 0x01,                    //     Usage (Pointer)
    0xB1, 0x02,                    //     Feature (Variable)
    0xC0,                          //   End Collection
    0xA1, 0x02,                    //   Collection (Logical)
    0x85, 0x02,                    //     Report ID (2)
    0x75, 0x08,                    //     Report Size (8)
    0x95, 0x30,                    //     Report Count (48)
    0x09, 0x01,                    //     Usage (Pointer)
    0xB1, 0x02,                    //     Feature (Variable)
    0xC0,                          //   End Collection
    0xA1, 0x02,                    //   Collection (Logical)
    0x85, 0xEE,                    //     Report ID (238)
    0x75, 0x08,                    //     Report Size (8)
    0x95, 0x30,                    //     Report Count (48)
    0x09, 0x01,                    //     Usage (Pointer)
    0xB1, 0x02,                    //     Feature (Variable)
    0xC0,                          //   End Collection
    0xA1, 0x02,                    //   Collection (Logical)
    0x85, 0xEF,                    //     Report ID (239)
    0x75, 0x08,                    //     Report Size (8)
    0x95, 0x30,                    //     Report Count (48)
    0x09, 0x01,                    //     Usage (Pointer)
    0xB1, 0x02,                    //     Feature (Variable)
    0xC0,                          //   End Collection
    0xC0,                          // End Collection
};

// Interface 1 of a Holtek-based keyboard (USB 04d9:a055): system control, consumer control and
// two keyboard bitmaps, four top-level collections with report IDs 1 to 4 and usage ranges, two of
// them in one main item. Linux kernel, drivers/hid/hid-holtek-kbd.c, holtek_kbd_rdesc_fixed[]
// (torvalds/linux at 0c436dfe5c25), the part its comment calls the original descriptor, whose
// consumer Usage Maximum and Logical Maximum the kernel lowered from 0x7FFF to 0x2FFF. The LED
// collection the kernel appends is left out: it is the kernel's, not the device's.
inline constexpr uint8_t kHoltekKeyboardInterface1[] = {
    0x05, 0x01,        // Usage Page (Desktop)
    0x09, 0x80,        // Usage (Sys Control)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x01,        //   Report ID (1)
    0x19, 0x81,        //   Usage Minimum (Sys Power Down)
    0x29, 0x83,        //   Usage Maximum (Sys Wake Up)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x95, 0x03,        //   Report Count (3)
    0x75, 0x01,        //   Report Size (1)
    0x81, 0x02,        //   Input (Variable)
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x05,        //   Report Size (5)
    0x81, 0x01,        //   Input (Constant)
    0xC0,              // End Collection
    0x05, 0x0C,        // Usage Page (Consumer)
    0x09, 0x01,        // Usage (Consumer Control)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x02,        //   Report ID (2)
    0x19, 0x00,        //   Usage Minimum (00h)
    0x2A, 0xFF, 0x2F,  //   Usage Maximum (2FFFh)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x2F,  //   Logical Maximum (2FFFh)
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x10,        //   Report Size (16)
    0x81, 0x00,        //   Input                                  array
    0xC0,              // End Collection
    0x05, 0x01,        // Usage Page (Desktop)
    0x09, 0x06,        // Usage (Keyboard)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x03,        //   Report ID (3)
    0x95, 0x38,        //   Report Count (56)
    0x75, 0x01,        //   Report Size (1)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x05, 0x07,        //   Usage Page (Keyboard)
    0x19, 0xE0,        //   Usage Minimum (KB Leftcontrol)
    0x29, 0xE7,        //   Usage Maximum (KB Right GUI)
    0x19, 0x00,        //   Usage Minimum (None)
    0x29, 0x2F,        //   Usage Maximum (KB Lboxbracket And Lbrace)
    0x81, 0x02,        //   Input (Variable)
    0xC0,              // End Collection
    0x05, 0x01,        // Usage Page (Desktop)
    0x09, 0x06,        // Usage (Keyboard)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x04,        //   Report ID (4)
    0x95, 0x38,        //   Report Count (56)
    0x75, 0x01,        //   Report Size (1)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x05, 0x07,        //   Usage Page (Keyboard)
    0x19, 0x30,        //   Usage Minimum (KB Rboxbracket And Rbrace)
    0x29, 0x67,        //   Usage Maximum (KP Equals)
    0x81, 0x02,        //   Input (Variable)
    0xC0,              // End Collection
};

}  // namespace fixtures
