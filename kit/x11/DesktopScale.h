// The scale the desktop asks applications to draw at: Xft.dpi from the X resource database
// (96 dpi is 100 %), else the GDK_SCALE environment variable, else 100 %.
#pragma once

typedef struct _XDisplay Display;

// From the text of the RESOURCE_MANAGER property and the value of GDK_SCALE (either may be null).
// Values that are not positive numbers are passed over.
double scaleFromDesktop(const char* resources, const char* gdkScale);

// The scale for windows on this display.
double desktopScale(Display* display);
