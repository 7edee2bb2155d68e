#pragma once

#include <QIcon>

// The window icon: a small fighter over a star field, 32 x 32 pixels.
QIcon appIcon();
