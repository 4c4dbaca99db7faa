#pragma once

void tables_init();
