#pragma once

struct Panel;

// Click of "单次", and every polling tick: asks the sensor for the registers the four Modbus
// fields name. False when a field was refused (its message has been shown).
bool measurementQuery(Panel &p);
