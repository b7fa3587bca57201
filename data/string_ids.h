#pragma once
// String resources of the language library used by the data layer.
#include "platform/win_types.h"

constexpr UINT IDS_DATA_PATH_MISSING = 127;     // data root folder does not exist
constexpr UINT IDS_NO_SUBSTANCE = 4008;         // name of substance 0
constexpr UINT IDS_NO_PARALLEL_PORT = 4001;     // no parallel port answers for the A/D converter
constexpr UINT IDS_SETTINGS_KEY = 4206;         // registry path of the program settings
constexpr UINT IDS_SYSCONFIG_KEY = 4210;        // registry path of the system configuration
constexpr UINT IDS_LIMIT_REPLACED = 4300;       // a configured limit that makes no sense was replaced

// Format strings of ShowError.
constexpr UINT IDS_ERR_LOG_FILE = 203;            // -2999
constexpr UINT IDS_ERR_2016 = 206;
constexpr UINT IDS_ERR_2015 = 205;
constexpr UINT IDS_ERR_2014 = 204;
constexpr UINT IDS_ERR_2013 = 202;
constexpr UINT IDS_ERR_2010 = 201;
constexpr UINT IDS_ERR_2009 = 191;
constexpr UINT IDS_ERR_2007 = 199;
constexpr UINT IDS_ERR_2004 = 198;
constexpr UINT IDS_ERR_2003 = 196;
constexpr UINT IDS_ERR_2000 = 195;
constexpr UINT IDS_ERR_1012 = 194;
constexpr UINT IDS_ERR_1011 = 192;
constexpr UINT IDS_ERR_1009 = 190;
constexpr UINT IDS_ERR_1000 = 189;
constexpr UINT IDS_ERR_1 = 208;
constexpr UINT IDS_ERR_OTHER = 210;
