#pragma once

struct Panel;

// Click of "读地址": asks whichever sensor is on the line for its address.
void readAddress(Panel &p);

// Click of "执行": gives the sensor at the old address its new address.
void changeAddress(Panel &p);

// "设为设备地址" in the bus scan: the address found goes into "设备地址" and "将地址", as an
// address read would put it there.
void takeScannedAddress(Panel &p, int address);
