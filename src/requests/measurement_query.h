#pragma once

struct Panel;

// Click of "单次", and every polling tick: asks the sensor for the registers the four Modbus
// fields name.
void measurementQuery(Panel &p);
