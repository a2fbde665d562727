#pragma once

struct Panel;

// Click of "读地址": asks whichever sensor is on the line for its address.
void readAddress(Panel &p);

// Click of "执行": gives the sensor at the old address its new address.
void changeAddress(Panel &p);
