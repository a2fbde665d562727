#pragma once

struct Panel;

// Click of "读出" in parameter row `row`: reads the row's register from the sensor.
void readParameter(Panel &p, int row);

// Click of "设置" in parameter row `row`: writes the row's value to the sensor.
void writeParameter(Panel &p, int row);
